"""Extract Method or Extract Variable with rope, rewriting one file in place.

    python -m corvel_rope_refactor method|variable NEW_NAME START END FILE

START and END are offsets into the file's text in code points (rope's
unit). The file's folder is rope's project; rope keeps no state there.
Exit status 0 when the file was rewritten, 1 when rope refused (its reason
on standard error), 2 for a wrong command line.
"""

import os
import sys


def main(argv):
    if len(argv) != 5 or argv[0] not in ("method", "variable"):
        print("usage: corvel_rope_refactor method|variable NEW_NAME START END FILE", file=sys.stderr)
        return 2
    kind, new_name, start_text, end_text, path = argv
    try:
        start, end = int(start_text), int(end_text)
    except ValueError:
        print("The selection offsets are not numbers.", file=sys.stderr)
        return 2

    from rope.base.exceptions import RopeError
    from rope.base.project import Project
    from rope.refactor.extract import ExtractMethod, ExtractVariable

    folder, name = os.path.split(os.path.abspath(path))
    project = Project(folder, ropefolder=None)
    try:
        resource = project.get_resource(name)
        refactoring = (ExtractMethod if kind == "method" else ExtractVariable)(project, resource, start, end)
        project.do(refactoring.get_changes(new_name))
    except RopeError as error:
        print(str(error) or type(error).__name__, file=sys.stderr)
        return 1
    finally:
        project.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
