# Defined once in the REPL globals: prints an exception the way the user
# expects to read it, starting at their own code rather than at the runner's
# thread function.
def __corvel_print_user_traceback(exc):
    import traceback as _corvel_traceback

    tb = exc.__traceback__
    while tb is not None and tb.tb_frame.f_code.co_name == "__thread_exec_func":
        tb = tb.tb_next
    _corvel_traceback.print_exception(type(exc), exc, tb)
