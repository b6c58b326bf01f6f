"""The Nautilus extension (nautilus-python, API 4.0): the menu built per
request from the options, Select Left and Select Center kept in memory."""
import gi

gi.require_version("Nautilus", "4.0")
from gi.repository import GObject, Nautilus  # noqa: E402

from . import launch, menu, options  # noqa: E402


class DuvessaMenuProvider(GObject.GObject, Nautilus.MenuProvider):
    def __init__(self):
        super().__init__()
        self.remembered = menu.Remembered()
        self.masks = None

    def get_file_items(self, files):
        try:
            paths = [f.get_location().get_path() for f in files]
            if not paths or any(p is None for p in paths):
                return []  # only local files
            opts = options.read_options(previous_masks=self.masks)
            self.masks = opts.masks
            items, sides = menu.build_menu(paths, opts, self.remembered)
            return [self._item(item, sides, "%d" % i) for i, item in enumerate(items)]
        except Exception as e:  # nothing may raise into the file manager
            options.log("Error during menu creation: %s" % e)
            return []

    def _item(self, item, sides, name):
        made = Nautilus.MenuItem(name="Duvessa::" + name, label=item.title, tip=item.tip)
        if item.children:
            submenu = Nautilus.Menu()
            made.set_submenu(submenu)
            for i, child in enumerate(item.children):
                submenu.append_item(self._item(child, sides, "%s.%d" % (name, i)))
        elif item.action:
            made.connect("activate", self._activate, item, sides)
        return made

    def _activate(self, _menu_item, item, sides):
        try:
            args = menu.choose(item, sides, self.remembered)
            if args is not None:
                launch.start(args)
        except Exception as e:
            options.log("Error during the command: %s" % e)
