"""duvessa-fm: installs, refreshes and removes the file managers' menus, and
runs the commands of the static ones.

  duvessa-fm install --program PATH   a copy of this package for PATH, then
                                      the menus of every file manager on PATH
  duvessa-fm refresh                  the static menus again from the options
  duvessa-fm remove                   exactly our files
  duvessa-fm status                   exit 0 when our files are in place
  duvessa-fm run ACTION PATH...       a command of a static menu
  duvessa-fm --dump                   the options as read, as JSON
"""
import json
import os
import shutil
import stat
import sys

from . import launch, menu, options, selection, static

MANAGERS = ("nautilus", "dolphin", "nemo", "thunar")


def _data_home():
    data = os.environ.get("XDG_DATA_HOME", "")
    return data if os.path.isabs(data) else os.path.join(os.path.expanduser("~"), ".local", "share")


def _config_home():
    config = os.environ.get("XDG_CONFIG_HOME", "")
    return config if os.path.isabs(config) else os.path.join(os.path.expanduser("~"), ".config")


def copy_dir():
    return os.path.join(_data_home(), "duvessa-5", "fm")


def helper_path():
    return os.path.join(copy_dir(), "duvessa-fm")


def _paths():
    data, config = _data_home(), _config_home()
    return {
        "nautilus": os.path.join(data, "nautilus-python", "extensions", "duvessa.py"),
        "nautilus-scripts": os.path.join(data, "nautilus", "scripts", "Duvessa"),
        "dolphin": os.path.join(data, "kio", "servicemenus"),
        "nemo": os.path.join(data, "nemo", "actions"),
        "thunar": os.path.join(config, "Thunar", "uca.xml"),
    }


def _has_nautilus_python():
    try:
        import gi

        gi.require_version("Nautilus", "4.0")
        from gi.repository import Nautilus  # noqa: F401
        return True
    except (ImportError, ValueError):
        return False


def install(program):
    if not os.path.isabs(program):
        raise SystemExit("duvessa-fm: the program's path must be absolute")
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = copy_dir()
    temp = target + ".new"
    shutil.rmtree(temp, ignore_errors=True)
    shutil.copytree(os.path.join(source, "duvessa_fm"), os.path.join(temp, "duvessa_fm"),
                    ignore=shutil.ignore_patterns("__pycache__", "_program.py"))
    shutil.copy2(os.path.join(source, "duvessa-fm"), os.path.join(temp, "duvessa-fm"))
    static.write_atomic(os.path.join(temp, "duvessa_fm", "_program.py"), "PROGRAM = %r\n" % program)
    os.chmod(os.path.join(temp, "duvessa-fm"), 0o755)
    shutil.rmtree(target, ignore_errors=True)
    os.replace(temp, target)
    found = [m for m in MANAGERS if shutil.which(m)]
    paths = _paths()
    if "nautilus" in found:
        if _has_nautilus_python():
            static.write_atomic(paths["nautilus"],
                                "import sys\nsys.path.insert(0, %r)\nfrom duvessa_fm.nautilus import "
                                "DuvessaMenuProvider  # noqa: E402,F401\n" % target)
        else:
            found.append("nautilus-scripts")
    _write_marker(found)
    refresh()


def _marker():
    return os.path.join(copy_dir(), "managers")


def _write_marker(found):
    static.write_atomic(_marker(), "\n".join(found) + "\n")


def _installed():
    try:
        with open(_marker(), encoding="utf-8") as f:
            return [line.strip() for line in f if line.strip()]
    except OSError:
        return []


def _remove_prefixed(folder, suffix):
    if not os.path.isdir(folder):
        return
    for name in os.listdir(folder):
        if name.startswith(static.PREFIX) and name.endswith(suffix):
            os.unlink(os.path.join(folder, name))


def refresh():
    """Writes the static menus of the installed file managers from the options."""
    managers = _installed()
    if not managers:
        return
    opts = options.read_options()
    helper = helper_path()
    paths = _paths()
    if "dolphin" in managers:
        _remove_prefixed(paths["dolphin"], ".desktop")
        for name, text in static.dolphin_files(opts, helper).items():
            static.write_atomic(os.path.join(paths["dolphin"], name), text, 0o755)  # KIO runs only executable menus
    if "nemo" in managers:
        _remove_prefixed(paths["nemo"], ".nemo_action")
        for name, text in static.nemo_files(opts, helper).items():
            static.write_atomic(os.path.join(paths["nemo"], name), text)
    if "thunar" in managers:
        _thunar(static.thunar_actions(opts, helper))
    if "nautilus-scripts" in managers:
        shutil.rmtree(paths["nautilus-scripts"], ignore_errors=True)
        for e in static.entries(opts):
            script = "#!/bin/sh\nexec %s run %s \"$@\"\n" % (static.shell_quoted(helper), e.action)
            static.write_atomic(os.path.join(paths["nautilus-scripts"], e.title.replace("/", "-")), script, 0o755)


def _thunar(blocks):
    path = _paths()["thunar"]
    try:
        with open(path, "rb") as f:
            current = f.read()
    except FileNotFoundError:
        if not blocks:
            return
        current = None
    try:
        merged = static.thunar_merge(current, blocks)
    except static.ThunarFileError as e:
        options.log("%s is left as it is: %s" % (path, e))
        return
    if merged != current:
        mode = stat.S_IMODE(os.stat(path).st_mode) if current is not None else 0o644
        static.write_atomic(path, merged, mode)


def remove():
    managers = _installed()
    paths = _paths()
    if os.path.exists(paths["nautilus"]):
        os.unlink(paths["nautilus"])
    shutil.rmtree(paths["nautilus-scripts"], ignore_errors=True)
    _remove_prefixed(paths["dolphin"], ".desktop")
    _remove_prefixed(paths["nemo"], ".nemo_action")
    if "thunar" in managers:
        _thunar([])
    shutil.rmtree(copy_dir(), ignore_errors=True)


def run(action, paths):
    """A static menu's command: the remembered sides fill in a single item; a
    command with nothing remembered makes the item the left side."""
    paths = [os.path.abspath(p) for p in paths]
    opts = options.read_options()
    remembered = selection.load()
    found = menu.sides_for(paths, opts, remembered)
    if not found:
        return 1
    _, sides = found
    viewer = None
    if action.startswith("compare-using-"):
        index = int(action[len("compare-using-"):])
        if not 0 <= index < len(opts.viewers):
            return 1
        viewer, action = opts.viewers[index], "compare"
    if action not in ("compare", "sync", "merge", "edit", "select-left", "select-center"):
        return 2
    if action in ("compare", "sync", "merge") and not sides.left:
        action = "select-left"
    args = menu.choose(menu.Item("", "", action, viewer), sides, remembered)
    selection.save(remembered)
    if args is not None:
        launch.start(args)
    return 0


def main(argv):
    try:
        if argv[:1] == ["--dump"]:
            opts = options.read_options()
            print(json.dumps({"Compare": opts.compare, "CompareUsing": opts.compare_using, "Merge": opts.merge,
                              "Sync": opts.sync, "Edit": opts.edit, "Viewers": opts.viewers,
                              "ArchiveMasks": opts.masks.pattern if opts.masks else None}))
            return 0
        if argv[:1] == ["install"] and len(argv) == 3 and argv[1] == "--program":
            install(argv[2])
            return 0
        if argv == ["refresh"]:
            refresh()
            return 0
        if argv == ["remove"]:
            remove()
            return 0
        if argv == ["status"]:
            return 0 if _installed() else 1
        if argv[:1] == ["run"] and len(argv) >= 3:
            return run(argv[1], argv[2:])
    except (OSError, options.OptionsError) as e:
        options.log(str(e))
        return 1
    print(__doc__, file=sys.stderr)
    return 2
