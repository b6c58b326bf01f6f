"""The remembered sides of the static menus, which keep nothing in memory.

A small JSON file, $XDG_RUNTIME_DIR/duvessa-5/fm-selection: the folder 0700,
the file 0600, never followed through a link, read only up to MAX_SIZE.
Without a private runtime folder nothing is remembered (never /tmp).
"""
import json
import os
import stat
import tempfile

from .menu import Remembered

MAX_SIZE = 64 * 1024


def _folder():
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if not os.path.isabs(runtime):
        return None
    return os.path.join(runtime, "duvessa-5")


def _file():
    folder = _folder()
    return os.path.join(folder, "fm-selection") if folder else None


def load():
    path = _file()
    if not path:
        return Remembered()
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return Remembered()
    with os.fdopen(fd, "rb") as f:
        info = os.fstat(f.fileno())
        if not stat.S_ISREG(info.st_mode) or info.st_uid != os.getuid() or info.st_size > MAX_SIZE:
            return Remembered()
        try:
            data = json.loads(f.read(MAX_SIZE).decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            return Remembered()
    if not isinstance(data, dict):
        return Remembered()
    text = lambda key: data.get(key) if isinstance(data.get(key), str) and os.path.isabs(data[key]) else None
    return Remembered(text("left"), text("center"))


def save(remembered):
    folder = _folder()
    if not folder:
        return
    os.makedirs(folder, mode=0o700, exist_ok=True)
    info = os.lstat(folder)
    if not stat.S_ISDIR(info.st_mode) or info.st_uid != os.getuid():
        raise OSError("the runtime folder %s is not this user's" % folder)
    os.chmod(folder, 0o700)
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".fm-selection.")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump({"left": remembered.left, "center": remembered.center}, f)
        os.replace(temp, _file())
    except BaseException:
        os.unlink(temp)
        raise
