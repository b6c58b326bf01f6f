"""Starting the program: an argument vector, never a shell, detached."""
import os
import subprocess
import sys


def program():
    """The program the installed copy was made for (its `_program` module)."""
    from . import _program  # written by `duvessa-fm install`

    return _program.PROGRAM


def start(args, program_path=None):
    """Starts the program with `args` in a session of its own, its standard
    streams on /dev/null; does not wait. Only absolute local paths and the
    program's own options reach it."""
    argv = [program_path or program()] + list(args)
    for line in argv[1:]:
        log("argument %r" % line)
    subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     start_new_session=True, close_fds=True)


def log(message):
    print("duvessa-fm: " + message, file=sys.stderr)
