"""The options file the program writes: placements, viewers, archive masks.

An XML property list holding one dictionary at
$XDG_DATA_HOME/duvessa-5/dvMenuIni.plist. A missing or unreadable file reads
as no options: every placement 0, so no menu.
"""
import os
import plistlib
import re
from dataclasses import dataclass, field

NONE, MAIN, SUB = 0, 1, 2
ITEM_KEYS = ("Compare", "CompareUsing", "Merge", "Sync", "Edit")


class OptionsError(Exception):
    """The file holds a value of the wrong kind."""


@dataclass
class Options:
    compare: int = NONE
    compare_using: int = NONE
    merge: int = NONE
    sync: int = NONE
    edit: int = NONE
    viewers: list = field(default_factory=list)
    masks: "re.Pattern | None" = None


def options_path():
    data = os.environ.get("XDG_DATA_HOME", "")
    if not os.path.isabs(data):
        data = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "duvessa-5", "dvMenuIni.plist")


def _placement(value):
    if value is None:
        return NONE
    if isinstance(value, bool) or not isinstance(value, int):
        raise OptionsError("a placement is not a number")
    return value if value in (MAIN, SUB) else NONE


def _texts(value):
    """An array of texts, or one text (the writer stores a text without ";" as a string)."""
    if value is None:
        return []
    if isinstance(value, str):
        return [value]
    if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
        raise OptionsError("a list holds something other than texts")
    return list(value)


def masks_pattern(expressions):
    """One case-insensitive pattern of the non-empty expressions; names are
    matched whole against it (`fullmatch`), as the program's masks match."""
    parts = [e for e in expressions if e]
    if not parts:
        return None
    return re.compile("|".join("(?:%s)" % p for p in parts), re.IGNORECASE)


def read_options(path=None, previous_masks=None):
    """The options; `previous_masks` stays when the file names none."""
    path = path or options_path()
    try:
        with open(path, "rb") as f:
            data = plistlib.load(f)
    except FileNotFoundError:
        return Options(masks=previous_masks)
    except (OSError, plistlib.InvalidFileException, ValueError) as e:
        raise OptionsError(str(e)) from e
    if not isinstance(data, dict):
        raise OptionsError("the file holds no dictionary")
    options = Options(*(_placement(data.get(k)) for k in ITEM_KEYS))
    options.viewers = _texts(data.get("Viewers"))
    expressions = _texts(data.get("ArchiveMasksRE"))
    options.masks = previous_masks
    if expressions:
        try:
            options.masks = masks_pattern(expressions)
        except re.error as e:
            log("Error creating masksRegex %s" % e)
            options.masks = None
    return options


def log(message):
    import sys

    print("duvessa-fm: " + message, file=sys.stderr)
