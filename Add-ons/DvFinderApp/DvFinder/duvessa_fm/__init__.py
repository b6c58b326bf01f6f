"""The file managers' context menus of Duvessa.

`menu` decides which commands a selection gets, with their titles, tips and
argument lists, free of any file manager; `options` reads the program's
options file; `selection` keeps the remembered sides; `launch` starts the
program; `nautilus` and `static` turn the menus into each file manager's
form; `cli` is the `duvessa-fm` command the program and the static menus
run.
"""
