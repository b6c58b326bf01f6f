/*
 * Counts every argument as a URL or a file.
 */
#include <stdio.h>
#include <string.h>
#include "count.h"
#include "net/fetch.h"

int main(int argc, char **argv)
{
  int failed = 0;
  for (int i = 1; i < argc; i++)
    failed |= strncmp(argv[i], "http://", 7) == 0 ? count_url(argv[i]) : count_file(argv[i]);
  return failed;
}
