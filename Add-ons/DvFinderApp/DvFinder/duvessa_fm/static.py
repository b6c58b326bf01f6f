"""The menus of the file managers that read them from files: Dolphin service
menus, Nemo actions and Thunar custom actions, made from the options.

Static menus cannot name the remembered item, so the one-item entries read
"Compare to Selected Left" and the like; each entry runs
`duvessa-fm run ACTION` with the file manager's own list of the selection
(%F), nothing else. Nemo has no submenu: its entries are all top-level.
"""
import os
import re
import tempfile
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass

from .menu import SELECT_TIP
from .options import MAIN, NONE, SUB, Options

PREFIX = "duvessa-"


@dataclass
class Entry:
    id: str
    folders: bool
    count: int
    placement: int
    title: str
    tip: str
    action: str


def entries(options: Options):
    """Every entry the options show, in menu order."""
    made = []

    def add(id, folders, count, placement, title, tip, action):
        if placement in (MAIN, SUB):
            made.append(Entry(id, folders, count, placement, title, tip, action))

    o = options
    add("compare-folders", True, 2, o.compare, "Compare", "Compare selected items using Duvessa", "compare")
    add("sync-folders", True, 2, o.sync, "Sync", "Sync two selected folders", "sync")
    add("compare-folder-to-left", True, 1, o.compare, "Compare to Selected Left",
        "Compare selected item with previously selected left item, using Duvessa", "compare")
    add("sync-with-left", True, 1, o.sync, "Sync with Selected Left", "Sync to previously selected folder", "sync")
    add("select-left-folder", True, 1, o.compare, "Select Left Folder", SELECT_TIP, "select-left")
    add("merge-files-3", False, 3, o.merge, "Merge", "Merge selected files (left, right, center)", "merge")
    add("merge-files", False, 2, o.merge, "Merge", "Merge selected files (left, right)", "merge")
    add("compare-files", False, 2, o.compare, "Compare", "Compare selected items using Duvessa", "compare")
    for i, viewer in enumerate(o.viewers):
        name = viewer.replace('"', "")
        add("compare-using-%d" % i, False, 2, o.compare_using, "Compare using %s" % name,
            "Compare files using the '%s' viewer" % viewer, "compare-using-%d" % i)
    add("merge-with-left", False, 1, o.merge, "Merge with Selected Left",
        "Merge file with previously selected left and center files using Duvessa", "merge")
    add("compare-file-to-left", False, 1, o.compare, "Compare to Selected Left",
        "Compare selected item with previously selected left item, using Duvessa", "compare")
    add("select-left-file", False, 1, o.compare, "Select Left File", SELECT_TIP, "select-left")
    add("select-center-file", False, 1, o.compare, "Select Center File", SELECT_TIP, "select-center")
    add("edit-file", False, 1, o.edit, "Edit" if o.edit == SUB else "Edit with Duvessa", "Edit the file using Duvessa",
        "edit")
    return made


# ---------------------------------------------------------------------------
# Command lines


def exec_quoted(arg):
    """An argument of a desktop entry's Exec line (Dolphin, Nemo): quoted when
    it holds a reserved character, "%" doubled, then the string escape."""
    arg = arg.replace("%", "%%")
    if re.search(r"[\s\"'\\><~|&;$*?#()`]", arg) or not arg:
        arg = '"' + re.sub(r'(["`$\\])', r"\\\1", arg) + '"'
    return arg.replace("\\", "\\\\")


def shell_quoted(arg):
    """An argument of a Thunar command, which runs through a shell."""
    return "'" + arg.replace("'", "'\\''") + "'"


# ---------------------------------------------------------------------------
# Dolphin


def dolphin_files(options, helper):
    """File name and text of each service menu: one per kind, count and place,
    as KIO asks the number of URLs of a whole file."""
    groups = {}
    for entry in entries(options):
        groups.setdefault((entry.folders, entry.count, entry.placement), []).append(entry)
    files = {}
    for (folders, count, placement), group in groups.items():
        name = "%s%s%d-%s.desktop" % (PREFIX, "folders" if folders else "files", count,
                                       "main" if placement == MAIN else "sub")
        lines = ["[Desktop Entry]", "Type=Service", "X-KDE-ServiceTypes=KonqPopupMenu/Plugin",
                 "MimeType=%s" % ("inode/directory;" if folders else "all/allfiles;"),
                 "X-KDE-RequiredNumberOfUrls=%d" % count, "Actions=%s" % ";".join(e.id for e in group)]
        if placement == SUB:
            lines.append("X-KDE-Submenu=Duvessa")
        for e in group:
            lines += ["", "[Desktop Action %s]" % e.id, "Name=%s" % e.title, "Icon=duvessa",
                      "Exec=%s run %s %%F" % (exec_quoted(helper), e.action)]
        files[name] = "\n".join(lines) + "\n"
    return files


# ---------------------------------------------------------------------------
# Nemo


def nemo_files(options, helper):
    files = {}
    for e in entries(options):
        lines = ["[Nemo Action]", "Name=%s" % e.title, "Comment=%s" % e.tip, "Icon-Name=duvessa",
                 "Exec=%s run %s %%F" % (exec_quoted(helper), e.action),
                 "Selection=%s" % ("s" if e.count == 1 else str(e.count))]
        lines.append("Mimetypes=inode/directory;" if e.folders else "Extensions=nodirs;")
        files["%s%s.nemo_action" % (PREFIX, e.id)] = "\n".join(lines) + "\n"
    return files


# ---------------------------------------------------------------------------
# Thunar

_ACTION = re.compile(rb"[ \t]*<action>.*?</action>[ \t]*\n?", re.DOTALL)
_EMPTY = b'<?xml version="1.0" encoding="UTF-8"?>\n<actions>\n</actions>\n'


def _xml(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")).encode("utf-8")


def thunar_actions(options, helper):
    """Our <action> elements."""
    blocks = []
    for e in entries(options):
        kinds = "<directories/>" if e.folders else "<audio-files/><image-files/><other-files/><text-files/><video-files/>"
        blocks.append(
            b"<action>\n\t<icon>duvessa</icon>\n\t<name>" + _xml(e.title) + b"</name>\n\t<submenu>" +
            (b"Duvessa" if e.placement == SUB else b"") + b"</submenu>\n\t<unique-id>" + _xml(PREFIX + e.id) +
            b"</unique-id>\n\t<command>" + _xml("%s run %s %%F" % (shell_quoted(helper), e.action)) +
            b"</command>\n\t<description>" + _xml(e.tip) + b"</description>\n\t<range>" + str(e.count).encode() +
            b"</range>\n\t<patterns>*</patterns>\n\t" + kinds.encode() + b"\n</action>\n")
    return blocks


class ThunarFileError(Exception):
    """The user's uca.xml does not parse: it is left as it is."""


def thunar_merge(current, blocks):
    """The file with our actions replaced by `blocks` and every other byte kept."""
    if current is None:
        current = _EMPTY
    try:
        root = ElementTree.fromstring(current)
    except ElementTree.ParseError as e:
        raise ThunarFileError(str(e)) from e
    if root.tag != "actions":
        raise ThunarFileError("the root element is not <actions>")
    kept = _ACTION.sub(lambda m: b"" if b"<unique-id>" + PREFIX.encode() in m.group(0) else m.group(0), current)
    end = kept.rfind(b"</actions>")
    if end < 0:
        raise ThunarFileError("no </actions>")
    return kept[:end] + b"".join(blocks) + kept[end:]


# ---------------------------------------------------------------------------
# Writing


def write_atomic(path, data, mode=0o644):
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".duvessa-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
            f.flush()
            os.fsync(f.fileno())
        os.chmod(temp, mode)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise
