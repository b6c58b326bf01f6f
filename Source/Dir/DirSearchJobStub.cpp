// Until the content-search job exists, rows are not searched.
#include "DirJobs.h"

TDirTreeSearchJob* DirCreateContentSearchJob(TJobContext* /*Context*/, TDirTree& /*Tree*/, PVtNode /*Row*/)
{
  return nullptr;
}
