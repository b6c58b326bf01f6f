/* Handles main's non-http arguments; a nonzero result makes main return nonzero. */
int count_file(const char *name);
