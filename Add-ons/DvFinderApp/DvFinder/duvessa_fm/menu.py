"""Which Duvessa commands a selection of files and folders gets.

`build_menu` answers the items for one to three selected paths: their titles,
tips and the command each runs, placed at the top level (MAIN) or in the
"Duvessa" submenu (SUB) as the options say. `arguments` gives a command's
argument list for the program. Nothing here knows a file manager.
"""
import os
from dataclasses import dataclass, field

from .options import MAIN, SUB, Options

NO_VIEWER = None
SELECT_TIP = ("Remembers selected item for later comparison using Duvessa. "
              "Right-click another item to start the comparison")


@dataclass
class Item:
    title: str
    tip: str
    action: "str | None" = None  # compare, sync, merge, edit, select-left, select-center
    viewer: "str | None" = NO_VIEWER
    children: list = field(default_factory=list)


@dataclass
class Sides:
    left: "str | None" = None
    right: "str | None" = None
    center: "str | None" = None
    left_is_dir: bool = False


@dataclass
class Remembered:
    """The items Select Left and Select Center keep for a later command."""
    left: "str | None" = None
    center: "str | None" = None

    def clear(self):
        self.left = self.center = None


def is_dir(path, options):
    """A folder, or a file whose whole name matches an archive mask."""
    if os.path.isdir(path):
        return True
    return bool(options.masks and options.masks.fullmatch(os.path.basename(path.rstrip("/"))))


def sides_for(paths, options, remembered):
    """The kind (folder or not) and sides of a selection; None for no menu."""
    if not 1 <= len(paths) <= 3:
        return None
    kind = is_dir(paths[0], options)
    if any(is_dir(p, options) != kind for p in paths[1:]):
        return None  # files and folders mixed
    sides = Sides(left_is_dir=kind)
    if len(paths) >= 2:
        sides.left, sides.right = paths[0], paths[1]
        if len(paths) == 3:
            sides.center = paths[2]
    else:
        sides.right = paths[0]
        if remembered.left:
            sides.left = remembered.left
            sides.left_is_dir = is_dir(remembered.left, options)
        if remembered.center:
            sides.center = remembered.center
    return kind, sides


def _name(path):
    return os.path.basename(path.rstrip("/")) or path


def _compare(count, sides, viewer=NO_VIEWER):
    if viewer is not NO_VIEWER:
        return Item(viewer, "Compare files using the '%s' viewer" % viewer, "compare", viewer)
    if count == 1:
        return Item("Compare to '%s'" % _name(sides.left),
                    "Compare selected item with previously selected left item, using Duvessa", "compare")
    return Item("Compare", "Compare selected items using Duvessa", "compare")


def _select_left(word, options, sides, item_is_dir):
    if options.compare == SUB or (sides.left and sides.left_is_dir == item_is_dir):
        title = "Select Left %s" % word
    elif not item_is_dir and options.merge:
        title = "Select Left %s for Compare/Merge" % word
    else:
        title = "Select Left %s for Compare" % word
    return Item(title, SELECT_TIP, "select-left")


def _dir_menu(count, kind, placement, options, sides):
    if not kind or count > 2:
        return []
    items = []
    if sides.left_is_dir and sides.left and sides.right:
        if options.compare == placement:
            items.append(_compare(count, sides))
        if options.sync == placement:
            items.append(Item("Sync with '%s'" % _name(sides.left), "Sync to previously selected folder", "sync")
                         if count == 1 else Item("Sync", "Sync two selected folders", "sync"))
    if count == 1 and options.compare == placement:
        items.append(_select_left("Folder", options, sides, True))
    return items


def _merge(count, sides):
    if count == 1 and sides.center:
        return Item("Merge with '%s', '%s'" % (_name(sides.left), _name(sides.center)),
                    "Merge file with previously selected left and center files using Duvessa", "merge")
    if count == 1:
        return Item("Merge with '%s'" % _name(sides.left),
                    "Merge file with previously selected left file using Duvessa", "merge")
    if count == 2:
        return Item("Merge", "Merge selected files (left, right)", "merge")
    return Item("Merge", "Merge selected files (left, right, center)", "merge")


def _file_menu(count, kind, placement, options, sides):
    if kind or count > 3:
        return []
    items = []
    if not sides.left_is_dir and sides.left and sides.right:
        if options.merge == placement:
            items.append(_merge(count, sides))
        if count == 3:
            return items
        if options.compare == placement:
            items.append(_compare(count, sides))
        if options.compare_using == placement and options.viewers:
            items.append(Item("Compare using..", "Select viewer type for compare",
                              children=[_compare(count, sides, v) for v in options.viewers]))
    if count == 1:
        if options.compare == placement:
            items.append(_select_left("File", options, sides, False))
            if not sides.left_is_dir and sides.left:
                items.append(Item("Select Center File", SELECT_TIP, "select-center"))
        if options.edit == placement:
            items.append(Item("Edit" if options.edit == SUB else "Edit with Duvessa", "Edit the file using Duvessa",
                              "edit"))
    return items


def build_menu(paths, options: Options, remembered: Remembered):
    """The top-level items and sides for a selection; ([], None) for no menu.
    The "Duvessa" submenu item, when any item is placed there, comes last."""
    found = sides_for(paths, options, remembered)
    if not found:
        return [], None
    kind, sides = found
    count = len(paths)
    top = _dir_menu(count, kind, MAIN, options, sides) + _file_menu(count, kind, MAIN, options, sides)
    sub = _dir_menu(count, kind, SUB, options, sides) + _file_menu(count, kind, SUB, options, sides)
    if sub:
        top.append(Item("Duvessa", "Duvessa Functions", children=sub))
    return top, sides


def arguments(item: Item, sides: Sides):
    """The program's arguments for a command; an unset side is an empty text."""
    left, right, center = sides.left or "", sides.right or "", sides.center or ""
    if item.action == "compare":
        viewer = [] if item.viewer in (None, "") else ["-fv=" + item.viewer.replace('"', "")]
        return viewer + [left, right]
    if item.action == "sync":
        return ["-sync", left, right]
    if item.action == "merge":
        return ["-fv=Text Merge", left, right, center]
    if item.action == "edit":
        return ["-edit", right]
    raise ValueError("no arguments for %r" % item.action)


def choose(item: Item, sides: Sides, remembered: Remembered):
    """Carries out an item: the arguments to start the program with, or None
    for the select items, which only remember. Sending forgets both."""
    if item.action == "select-left":
        remembered.left = sides.right
        return None
    if item.action == "select-center":
        remembered.center = sides.right
        return None
    args = arguments(item, sides)
    remembered.clear()
    return args
