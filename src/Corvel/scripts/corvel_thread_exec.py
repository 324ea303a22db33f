# The body of one run, executed on its own Python thread with the REPL
# globals as its namespace. The run's values arrive as REPL globals set just
# before the thread starts; `__corvel_run_control` is shared with the
# application, which reads `phase` to know whether user code is running (the
# only time a stop request may interrupt the thread) and sets `stopping`.
def __thread_exec_func():
    import json as _json
    import os as _os
    import sys as _sys

    _g = globals()
    _control = _g["__corvel_run_control"]
    _code = _g["__user_code_to_execute"]
    _argv = _json.loads(_g["__corvel_run_argv_json"]) or []
    _env = _json.loads(_g["__corvel_run_env_json"]) or {}
    _cwd = _g["__corvel_run_working_directory"]
    _script = _g["__corvel_run_script_path"]

    _saved_argv = list(_sys.argv)
    try:
        _saved_cwd = _os.getcwd()
    except OSError:
        _saved_cwd = None
    _saved_env = {str(_k): _os.environ.get(str(_k)) for _k in _env}
    _missing = object()
    _saved_file = _g.get("__file__", _missing)
    _saved_name = _g.get("__name__", _missing)
    _added_paths = []

    _expression = None
    try:
        _expression = compile(_code, _script, "eval", dont_inherit=True)
    except Exception:
        # Not an expression: it runs as statements below.
        pass

    _control.phase = "user"
    try:
        if _argv:
            _sys.argv = [str(_a) for _a in _argv]
        if _cwd:
            _os.chdir(_cwd)
            if _cwd not in _sys.path:
                _sys.path.insert(0, _cwd)
                _added_paths.append(_cwd)
        if _script != "<repl>":
            _folder = _os.path.dirname(_os.path.abspath(_script))
            if _folder not in _sys.path:
                _sys.path.insert(0, _folder)
                _added_paths.append(_folder)
            _g["__file__"] = _script
            _g["__name__"] = "__main__"
        for _k, _v in _env.items():
            _os.environ[str(_k)] = str(_v)
        if _expression is not None:
            _value = eval(_expression, _g, _g)
            if _value is not None:
                print(_value)
        else:
            exec(compile(_code, _script, "exec", dont_inherit=True), _g, _g)
    except Exception as _error:
        __corvel_print_user_traceback(_error)
    except KeyboardInterrupt:
        # The application's stop request; any other interrupt goes on.
        if not _control.stopping:
            raise
    finally:
        _control.phase = "cleanup"

        def _restore():
            _sys.argv = _saved_argv
            while _added_paths:
                try:
                    _sys.path.remove(_added_paths[-1])
                except ValueError:
                    pass
                _added_paths.pop()
            if _saved_file is _missing:
                _g.pop("__file__", None)
            else:
                _g["__file__"] = _saved_file
            if _saved_name is _missing:
                _g.pop("__name__", None)
            else:
                _g["__name__"] = _saved_name
            if _saved_cwd is not None:
                try:
                    _os.chdir(_saved_cwd)
                except OSError:
                    pass
            for _k, _old in _saved_env.items():
                if _old is None:
                    _os.environ.pop(_k, None)
                else:
                    _os.environ[_k] = _old

        # A stop request sent just before user code ended can land here once;
        # the restore steps may safely run again.
        for _attempt in range(3):
            try:
                _restore()
                break
            except BaseException:
                continue
        _control.phase = "done"
