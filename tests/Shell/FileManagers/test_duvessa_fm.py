"""The file managers' menus of Duvessa: the core's menus and argument lists
as tables, the static menus read back, the Thunar file merged, the commands
run through a stand-in program, and the Nautilus adapter with the real
typelib. Every case runs in a temporary HOME with its own XDG folders.

Environment: DV_FM_SOURCE (the folder holding duvessa-fm), DV_ARGV_DUMP (a
program writing its arguments, NUL-separated, to argv.out in its working
folder).
"""
import configparser
import json
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE = os.environ["DV_FM_SOURCE"]
sys.path.insert(0, SOURCE)

from duvessa_fm import menu, options, static  # noqa: E402
from duvessa_fm.options import MAIN, NONE, SUB  # noqa: E402

HELPER = os.path.join(SOURCE, "duvessa-fm")


class Home(unittest.TestCase):
    """A temporary HOME with XDG folders; files and folders made on demand."""

    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        self.env = dict(os.environ)
        for name, sub in (("HOME", "home"), ("XDG_DATA_HOME", "home/.local/share"),
                          ("XDG_CONFIG_HOME", "home/.config"), ("XDG_RUNTIME_DIR", "run")):
            path = os.path.join(self.root, sub)
            os.makedirs(path, mode=0o700, exist_ok=True)
            self.env[name] = path
        self.saved = dict(os.environ)
        os.environ.update(self.env)
        self.addCleanup(self._restore)

    def _restore(self):
        os.environ.clear()
        os.environ.update(self.saved)

    def make(self, name, folder=False):
        path = os.path.join(self.root, "items", name)
        os.makedirs(path if folder else os.path.dirname(path), exist_ok=True)
        if not folder:
            open(path, "w").close()
        return path

    def write_options(self, **values):
        path = options.options_path()
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            plistlib.dump(values, f)


def placed(compare=MAIN, compare_using=MAIN, merge=MAIN, sync=MAIN, edit=MAIN, viewers=('"Text Compare"',),
           masks=None):
    return options.Options(compare, compare_using, merge, sync, edit, list(viewers),
                           options.masks_pattern(masks or []))


def titles(items):
    return [(i.title, titles(i.children)) if i.children else i.title for i in items]


class MenuTest(Home):
    def test_menus_by_selection(self):
        f1, f2, f3 = self.make("a.txt"), self.make("b.txt"), self.make("c.txt")
        d1, d2, d3 = self.make("A", True), self.make("B", True), self.make("C", True)
        archive = self.make("pack.zip")
        cases = [
            ("three folders", [d1, d2, d3], placed(), []),
            ("three files", [f1, f2, f3], placed(), ["Merge"]),
            ("a file and a folder", [f1, d1], placed(), []),
            ("an archive and a folder", [archive, d1], placed(masks=[r"[^\\/]*\.zip"]), ["Compare", "Sync"]),
            ("a name that only holds an archive's", [self.make("a.zip.txt"), d1], placed(masks=[r"[^\\/]*\.zip"]),
             []),
            ("one file, nothing remembered", [f1], placed(),
             ["Select Left File for Compare/Merge", "Edit with Duvessa"]),
            ("one file, no merge", [f1], placed(merge=NONE), ["Select Left File for Compare", "Edit with Duvessa"]),
            ("two files", [f1, f2], placed(),
             ["Merge", "Compare", ("Compare using..", ['"Text Compare"'])]),
            ("everything in the submenu", [f1, f2], placed(SUB, SUB, SUB, SUB, SUB),
             [("Duvessa", ["Merge", "Compare", ("Compare using..", ['"Text Compare"'])])]),
            ("empty mask elements skipped", [archive, d1], placed(masks=["", r"[^\\/]*\.zip", ""]),
             ["Compare", "Sync"]),
            ("four items", [f1, f2, f3, self.make("d.txt")], placed(), []),
        ]
        for name, paths, opts, expected in cases:
            with self.subTest(name):
                items, _ = menu.build_menu(paths, opts, menu.Remembered())
                self.assertEqual(titles(items), expected)

    def test_remembered_sides_and_forgetting(self):
        a, b, c = self.make("A.txt"), self.make("B.txt"), self.make("C.txt")
        opts, remembered = placed(), menu.Remembered()
        items, sides = menu.build_menu([a], opts, remembered)
        self.assertIsNone(menu.choose(items[0], sides, remembered))  # Select Left
        self.assertEqual(remembered.left, a)
        items, sides = menu.build_menu([b], opts, remembered)
        self.assertEqual(titles(items), ["Merge with 'A.txt'", "Compare to 'A.txt'",
                                         ("Compare using..", ['"Text Compare"']), "Select Left File",
                                         "Select Center File", "Edit with Duvessa"])
        self.assertIsNone(menu.choose(items[4], sides, remembered))  # Select Center
        items, sides = menu.build_menu([c], opts, remembered)
        self.assertEqual(items[0].title, "Merge with 'A.txt', 'B.txt'")
        self.assertEqual(menu.choose(items[0], sides, remembered), ["-fv=Text Merge", a, c, b])
        self.assertEqual((remembered.left, remembered.center), (None, None))

    def test_argument_lists(self):
        a, b, c = self.make("a b.txt"), self.make("q'\"$x.txt"), self.make("n\nl.txt")
        sides = menu.Sides(a, b, None)
        cases = [
            (menu.Item("Compare", "", "compare"), sides, [a, b]),
            (menu.Item('"Text Compare"', "", "compare", '"Text Compare"'), sides, ["-fv=Text Compare", a, b]),
            (menu.Item("Sync", "", "sync"), sides, ["-sync", a, b]),
            (menu.Item("Merge", "", "merge"), sides, ["-fv=Text Merge", a, b, ""]),
            (menu.Item("Merge", "", "merge"), menu.Sides(a, b, c), ["-fv=Text Merge", a, b, c]),
            (menu.Item("Edit", "", "edit"), menu.Sides(None, c), ["-edit", c]),
        ]
        for item, s, expected in cases:
            with self.subTest(item.title):
                self.assertEqual(menu.arguments(item, s), expected)

    def test_options_file(self):
        self.assertEqual(options.read_options().compare, NONE)  # no file: nothing shown
        self.write_options(Compare=2, Merge=1, Viewers=['"Hex Compare"'], ArchiveMasksRE=r"[^\\/]*\.zip")
        opts = options.read_options()
        self.assertEqual((opts.compare, opts.merge, opts.sync), (SUB, MAIN, NONE))
        self.assertEqual(opts.viewers, ['"Hex Compare"'])
        self.assertTrue(opts.masks.fullmatch("A.ZIP"))
        self.write_options(Viewers=42)
        with self.assertRaises(options.OptionsError):
            options.read_options()


class StaticTest(Home):
    def test_dolphin_and_nemo_files_read_back(self):
        for placement in (MAIN, SUB):
            with self.subTest(placement=placement):
                opts = placed(placement, placement, placement, placement, placement)
                helper = "/opt/My Tools/duvessa-fm"
                for name, text in static.dolphin_files(opts, helper).items():
                    keys = configparser.RawConfigParser(interpolation=None, strict=True)
                    keys.optionxform = str
                    keys.read_string(text)
                    entry = keys["Desktop Entry"]
                    self.assertEqual(entry.get("X-KDE-Submenu"), "Duvessa" if placement == SUB else None)
                    for action in entry["Actions"].split(";"):
                        exec_line = keys["Desktop Action " + action]["Exec"]
                        self.assertTrue(exec_line.startswith('"/opt/My Tools/duvessa-fm" run '), exec_line)
                        self.assertTrue(exec_line.endswith(" %F"), exec_line)
                nemo = static.nemo_files(opts, helper)
                self.assertIn("duvessa-compare-folders.nemo_action", nemo)
                for text in nemo.values():
                    keys = configparser.RawConfigParser(interpolation=None)
                    keys.optionxform = str
                    keys.read_string(text)
                    self.assertIn(keys["Nemo Action"]["Selection"], ("s", "2", "3"))

    def test_exec_quoting(self):
        self.assertEqual(static.exec_quoted("/usr/bin/duvessa-fm"), "/usr/bin/duvessa-fm")
        self.assertEqual(static.exec_quoted('/a b/$x"%'), '"/a b/\\\\$x\\\\"%%"')
        self.assertEqual(static.shell_quoted("/a'b"), "'/a'\\''b'")

    def test_thunar_keeps_the_users_actions(self):
        user = (b'<?xml version="1.0" encoding="UTF-8"?>\n<actions>\n<action>\n\t<name>Mine</name>\n'
                b'\t<unique-id>1234</unique-id>\n\t<command>x %f</command>\n</action>\n'
                b'<action><name>Other</name><unique-id>99</unique-id></action>\n</actions>\n')
        merged = static.thunar_merge(user, static.thunar_actions(placed(), "/h/duvessa-fm"))
        root = ElementTree.fromstring(merged)
        ids = [a.findtext("unique-id") for a in root.findall("action")]
        self.assertEqual(ids[:2], ["1234", "99"])
        self.assertTrue(all(i.startswith("duvessa-") for i in ids[2:]) and len(ids) > 4)
        # Refreshing with fewer items, then disabling: the user's bytes come back.
        again = static.thunar_merge(merged, static.thunar_actions(placed(compare=NONE), "/h/duvessa-fm"))
        self.assertEqual(static.thunar_merge(again, []), user)
        with self.assertRaises(static.ThunarFileError):
            static.thunar_merge(b"<actions><action>", [])


class CommandTest(Home):
    """The helper as the program and the menus run it."""

    def helper(self, *args, check=True):
        """The source's helper; "run" goes to the installed copy, as the menus do."""
        installed = os.path.join(self.env["XDG_DATA_HOME"], "duvessa-5", "fm", "duvessa-fm")
        run = subprocess.run([installed if args[0] == "run" else HELPER, *args], env=self.env, capture_output=True,
                             text=True)
        if check:
            self.assertEqual(run.returncode, 0, run.stderr)
        return run

    def install(self, managers=("dolphin", "nemo", "thunar")):
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        for m in managers:
            path = os.path.join(bin_dir, m)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(path, 0o755)
        self.env["PATH"] = bin_dir + os.pathsep + self.env["PATH"]
        self.workdir = os.path.join(self.root, "work")
        os.makedirs(self.workdir, exist_ok=True)
        # The stand-in writes argv.out into its working folder: a wrapper runs it there.
        stand_in = os.path.join(self.root, "duvessa")
        with open(stand_in, "w") as f:
            f.write("#!/bin/sh\ncd %s && exec %s \"$@\"\n" % (static.shell_quoted(self.workdir),
                                                              static.shell_quoted(os.environ["DV_ARGV_DUMP"])))
        os.chmod(stand_in, 0o755)
        self.helper("install", "--program", stand_in)

    def argv(self):
        path = os.path.join(self.workdir, "argv.out")
        for _ in range(500):
            if os.path.exists(path):
                with open(path, "rb") as f:
                    data = f.read()
                os.unlink(path)
                return [a.decode() for a in data.split(b"\0")[:-1]]
            time.sleep(0.01)
        self.fail("the program was not started")

    def test_install_refresh_remove(self):
        thunar = os.path.join(self.env["XDG_CONFIG_HOME"], "Thunar", "uca.xml")
        os.makedirs(os.path.dirname(thunar))
        user = b'<?xml version="1.0" encoding="UTF-8"?>\n<actions>\n<action><unique-id>7</unique-id></action>\n</actions>\n'
        with open(thunar, "wb") as f:
            f.write(user)
        self.write_options(Compare=1, Sync=2)
        self.install()
        self.assertEqual(self.helper("status", check=False).returncode, 0)
        menus = os.path.join(self.env["XDG_DATA_HOME"], "kio", "servicemenus")
        names = sorted(os.listdir(menus))
        self.assertIn("duvessa-folders2-main.desktop", names)
        self.assertTrue(os.stat(os.path.join(menus, names[0])).st_mode & 0o100)
        # An options write is followed by a refresh.
        self.write_options(Compare=1, Sync=0)
        self.helper("refresh")
        self.assertNotIn("duvessa-folders2-sub.desktop", os.listdir(menus))
        self.assertIn(b"duvessa-compare-folders", open(thunar, "rb").read())
        self.helper("remove")
        self.assertEqual(os.listdir(menus), [])
        self.assertEqual(open(thunar, "rb").read(), user)
        self.assertEqual(self.helper("status", check=False).returncode, 1)
        self.assertFalse(os.path.exists(os.path.join(self.env["XDG_DATA_HOME"], "duvessa-5", "fm")))

    def test_commands_reach_the_program_unchanged(self):
        self.write_options(Compare=1, Merge=1, Sync=1, Edit=1, CompareUsing=1, Viewers=['"Text Compare"'])
        self.install()
        odd = self.make("a b 'q' \"d\" $x\nnl.txt")
        other = self.make("plain.txt")
        d1, d2 = self.make("L", True), self.make("R", True)
        cases = [
            (["compare", odd, other], [odd, other]),
            (["compare-using-0", odd, other], ["-fv=Text Compare", odd, other]),
            (["sync", d1, d2], ["-sync", d1, d2]),
            (["merge", odd, other], ["-fv=Text Merge", odd, other, ""]),
            (["edit", odd], ["-edit", odd]),
        ]
        for args, expected in cases:
            with self.subTest(args[0]):
                self.helper("run", *args)
                self.assertEqual(self.argv(), expected)
        # One item, nothing remembered: it becomes the left side; then a compare.
        self.helper("run", "compare", other)
        selection_file = os.path.join(self.env["XDG_RUNTIME_DIR"], "duvessa-5", "fm-selection")
        self.assertEqual(os.stat(selection_file).st_mode & 0o777, 0o600)
        self.helper("run", "compare", odd)
        self.assertEqual(self.argv(), [other, odd])
        with open(selection_file) as f:
            self.assertEqual(json.load(f), {"left": None, "center": None})


class NautilusTest(Home):
    def test_the_extension_with_the_real_typelib(self):
        try:
            import gi

            gi.require_version("Nautilus", "4.0")
            from gi.repository import Gio, Nautilus  # noqa: F401
        except (ImportError, ValueError):
            self.skipTest("python3-nautilus is not installed")
        from duvessa_fm import nautilus

        self.write_options(Compare=2, Merge=1, Viewers=['"Text Compare"'], CompareUsing=2)
        a, b = self.make("a.txt"), self.make("b.txt")

        class File:
            def __init__(self, path):
                self.path = path

            def get_location(self):
                return Gio.File.new_for_path(self.path)

        provider = nautilus.DuvessaMenuProvider()
        items = provider.get_file_items([File(a), File(b)])
        self.assertEqual([i.get_property("label") for i in items], ["Merge", "Duvessa"])
        self.assertEqual(items[1].get_property("tip"), "Duvessa Functions")
        # A broken options file gives no menu and raises nothing.
        self.write_options(Compare="x")
        self.assertEqual(provider.get_file_items([File(a), File(b)]), [])


if __name__ == "__main__":
    unittest.main()
