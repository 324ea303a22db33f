# Profiles one script with the standard library's deterministic profiler
# and prints its report as JSON between the begin and end markers on one
# line. The request (path, working folder, arguments) arrives Base64-encoded
# in the literal below. Every name defined here begins with _corvel_.
import base64 as _corvel_base64
import cProfile as _corvel_cProfile
import json as _corvel_json
import os as _corvel_os
import pstats as _corvel_pstats
import runpy as _corvel_runpy
import sys as _corvel_sys
import traceback as _corvel_traceback

_corvel_request = _corvel_json.loads(_corvel_base64.b64decode('@REQUEST@').decode('utf-8'))
_corvel_profiler = _corvel_cProfile.Profile()
_corvel_exit_code = 0
_corvel_saved_cwd = _corvel_os.getcwd()
_corvel_saved_argv = list(_corvel_sys.argv)
_corvel_os.chdir(_corvel_request['workingDirectory'])
_corvel_sys.path.insert(0, _corvel_request['workingDirectory'])
_corvel_sys.argv = [_corvel_request['path']] + list(_corvel_request['arguments'])
try:
    _corvel_profiler.enable()
    _corvel_runpy.run_path(_corvel_request['path'], run_name='__main__')
except SystemExit as _corvel_exit:
    _corvel_code = _corvel_exit.code
    if isinstance(_corvel_code, int):
        _corvel_exit_code = int(_corvel_code)
    elif _corvel_code:
        _corvel_exit_code = 1
        print(_corvel_code, file=_corvel_sys.stderr)
except BaseException:
    _corvel_exit_code = 1
    _corvel_traceback.print_exc()
finally:
    _corvel_profiler.disable()
    _corvel_entries = []
    try:
        _corvel_stats = _corvel_pstats.Stats(_corvel_profiler)
    except TypeError:
        # Nothing was profiled at all.
        _corvel_stats = _corvel_pstats.Stats()
    for (_corvel_file, _corvel_line, _corvel_function), _corvel_values in _corvel_stats.stats.items():
        _corvel_primitive, _corvel_calls, _corvel_total, _corvel_cumulative = _corvel_values[:4]
        _corvel_entries.append({
            'file': _corvel_file,
            'line': _corvel_line,
            'function': _corvel_function,
            'calls': _corvel_calls,
            'primitiveCalls': _corvel_primitive,
            'totalTime': _corvel_total,
            'cumulativeTime': _corvel_cumulative,
        })
    _corvel_report = {
        'duration': _corvel_stats.total_tt,
        'totalCalls': _corvel_stats.total_calls,
        'primitiveCalls': _corvel_stats.prim_calls,
        'exitCode': _corvel_exit_code,
        'entries': _corvel_entries,
    }
    _corvel_sys.stdout.flush()
    print('@BEGIN@' + _corvel_json.dumps(_corvel_report, ensure_ascii=False) + '@END@')
    _corvel_os.chdir(_corvel_saved_cwd)
    _corvel_sys.argv = _corvel_saved_argv
