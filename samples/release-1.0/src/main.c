/*
 * Passes each argument to count_file in order and always returns 0.
 */
#include <stdio.h>
#include "count.h"

int main(int argc, char **argv)
{
  for (int i = 1; i < argc; i++) count_file(argv[i]);
  return 0;
}
