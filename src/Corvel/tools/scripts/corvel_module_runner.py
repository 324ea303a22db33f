# Runs one module the way `python -m` does, inside the embedded
# interpreter's shared session, and reports its exit status in the session
# name __corvel_exit_status, which the application reads (the module can
# print anything, a marker line included, and replace or close
# sys.stdout), and on the last line of standard output. The request
# (module, arguments, project folder, import-path switch) arrives
# Base64-encoded in the literal below. Every other name defined here begins
# with _corvel_, and whatever the run changes in the shared session
# (working folder, argv, import path, standard streams) is put back.
import base64 as _corvel_base64
import json as _corvel_json
import os as _corvel_os
import runpy as _corvel_runpy
import sys as _corvel_sys
import traceback as _corvel_traceback

_corvel_request = _corvel_json.loads(_corvel_base64.b64decode('@REQUEST@').decode('utf-8'))
_corvel_saved_cwd = _corvel_os.getcwd()
_corvel_saved_argv = list(_corvel_sys.argv)
_corvel_saved_path = list(_corvel_sys.path)
_corvel_saved_stdout = _corvel_sys.stdout
_corvel_saved_stderr = _corvel_sys.stderr
_corvel_exit_code = 0
# Tools that end with os._exit (mypy does) would end the application with
# them: for the run, it ends the module instead.
_corvel_saved_hard_exit = _corvel_os._exit


def _corvel_module_exit(status):
    raise SystemExit(status)


_corvel_os._exit = _corvel_module_exit
try:
    _corvel_project = _corvel_request['projectPath']
    _corvel_os.chdir(_corvel_project)
    if _corvel_request['addsProjectToImportPath']:
        _corvel_sys.path.insert(0, _corvel_project)
    else:
        # Neither the project folder nor the working folder may stand in for
        # the tool's own modules.
        _corvel_sys.path[:] = [_corvel_entry for _corvel_entry in _corvel_sys.path
                               if _corvel_entry not in ('', _corvel_project)]
    _corvel_sys.argv = [_corvel_request['module']] + list(_corvel_request['arguments'])
    _corvel_runpy.run_module(_corvel_request['module'], run_name='__main__', alter_sys=True)
except SystemExit as _corvel_exit:
    _corvel_code = _corvel_exit.code
    if isinstance(_corvel_code, int):
        # int() so that sys.exit(True) reports 1, not True.
        _corvel_exit_code = int(_corvel_code)
    elif _corvel_code:
        _corvel_exit_code = 1
        print(_corvel_code, file=_corvel_sys.stderr)
except BaseException:
    _corvel_exit_code = 1
    _corvel_traceback.print_exc()
finally:
    # An interrupt of a run that missed its time limit may land here; the
    # restore steps may safely run again.
    for _corvel_attempt in range(5):
        try:
            try:
                _corvel_os.chdir(_corvel_saved_cwd)
            except OSError:
                pass
            _corvel_sys.argv = _corvel_saved_argv
            _corvel_sys.path[:] = _corvel_saved_path
            _corvel_os._exit = _corvel_saved_hard_exit
            _corvel_sys.stdout = _corvel_saved_stdout
            _corvel_sys.stderr = _corvel_saved_stderr
            break
        except BaseException:
            continue
    __corvel_exit_status = _corvel_exit_code
    try:
        _corvel_sys.stdout.flush()
        # On a line of its own, also after output that did not end its line.
        print('\n__CORVEL_EXIT_CODE__=' + str(_corvel_exit_code))
    except (OSError, ValueError):
        # The module closed the run's standard output: the status has gone
        # the other way.
        pass
