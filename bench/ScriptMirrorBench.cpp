// Whole runs of the program on the mirror trees as a user runs them, against
// the tool that does the same work. The trees are the sync benchmark's: the
// folder benchmark's tree (100,000 files in 1,000 folders), "source", and a
// copy of it from before 1 % of its files were changed, 1 % added and 1 %
// removed, "before". The program reads no settings from outside (HOME and
// the XDG folders in the benchmark's folder).
//
// Mirrors ("duvessa @mirror.script -silent SOURCE TARGET": load, then sync
// mirror:left->right, deleting permanently as rsync does):
// - "changed": "source" onto a copy of "before", against rsync -a --delete
//   A/ B/; "equal": "before" onto an equal copy, the same.
// - "first-rsync" and "first-cp": "source" into an empty folder (the script
//   loads no folder that does not exist), against rsync -a A/ B/ and
//   cp -a A/. B into an empty folder of their own.
// Each side mirrors onto a target of its own, which the result check compares
// with the source (rsync -rcn --delete lists nothing) and then puts back as it
// was (a copy of "before", or an empty folder), outside the timing.
//
// "compare-report": "duvessa @compare.script -silent before source
// REPORT.html" (load, criteria binary, expand all, an HTML summary of the
// mismatches), against diff -rq before source. Both answer the paths that
// differ, each with its kind: "L path" (only in before), "R path" (only in
// source), "D path" (on both sides, contents differ). Ours are the rows of
// the report: the left and right orphan sections give L and R, every other
// section D. The summary lists files, never folders: a folder on one side
// only appears as the files beneath it, where diff names the folder alone
// ("Only in X: folder"), so diff's folders are replaced by the files beneath
// them (read from the tree) before the lists are compared. The check removes
// the report, so every run writes a new file as diff writes a new output.
#include "BenchMirrorTrees.h"
#include "BenchSupport.h"
#include "DirPeerLists.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifndef DV_DUVESSA_PROGRAM
#error "DV_DUVESSA_PROGRAM must name the program (build/duvessa)"
#endif

namespace {

void WriteScript(const std::string& FileName, const std::string& Text)
{
  std::ofstream script(FileName, std::ios::binary | std::ios::trunc);
  script << Text;
  if (!script.flush()) throw std::runtime_error("cannot write " + FileName);
}

void Prepare(const std::string& Folder)
{
  for (const char* dir : {"/home", "/config", "/data", "/cache", "/runtime", "/first-rsync-ours",
                          "/first-rsync-peer", "/first-cp-ours", "/first-cp-peer"})
    if (::mkdir((Folder + dir).c_str(), 0700) != 0) throw std::runtime_error(std::string("cannot make ") + dir);
  WriteScript(Folder + "/mirror.script", "load %1 %2\nsync recyclebin=no mirror:left->right\n");
  WriteScript(Folder + "/compare.script",
              "load %1 %2\ncriteria binary\nexpand all\n"
              "folder-report layout:summary options:display-mismatches output-to:%3 output-options:html-color\n");
  BenchMirrorTreesPrepare(Folder);
}

std::string HTMLText(std::string_view Html)
{
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string text;
  for (std::size_t i = 0; i < Html.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, c] : entities)
      if (Html.substr(i).starts_with(entity)) {
        text += c;
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    if (!replaced) text += Html[i];
  }
  return text;
}

// The rows of our HTML summary as "L path", "R path" and "D path", sorted;
// the report is removed.
std::string ReportList(const std::string& FileName)
{
  const std::string html = ReadWholeFile(FileName);
  std::filesystem::remove(FileName);
  constexpr std::string_view header = "<td class=\"DirItemHeader Wrap\">", row = "<td class=\"Wrap\">";
  std::vector<std::string> list;
  std::string kind;
  for (std::size_t start = 0, end = 0; start < html.size(); start = end + 1) {
    end = html.find('\n', start);
    if (end == std::string::npos) end = html.size();
    const std::string_view line(html.data() + start, end - start);
    const std::size_t close = line.rfind("</td>");
    if (close == std::string::npos) continue;
    if (line.starts_with(header)) {
      const std::string_view title = line.substr(header.size());
      kind = title.starts_with("Left Orphan") ? "L " : title.starts_with("Right Orphan") ? "R " : "D ";
    } else if (line.starts_with(row) && !kind.empty()) {
      const std::string_view cell = line.substr(row.size(), close - row.size());
      // The second row of a pair that differs shows the right side's details only.
      if (cell != "&nbsp;") list.push_back(kind + HTMLText(cell));
    }
  }
  return DirListText(DirCollapseList(std::move(list)));
}

// diff -rq's findings in the same form, a one-sided folder replaced by the
// files beneath it.
std::string DiffList(const std::string& Printed, const std::string& Left, const std::string& Right)
{
  if (!Printed.starts_with("status 1\n")) return Printed;
  std::vector<std::string> list;
  for (std::string& item : DirParseDiff(Printed.substr(9), Left, Right)) {
    if (!item.ends_with('/')) {
      list.push_back(std::move(item));
      continue;
    }
    const std::string root = (item[0] == 'L' ? Left : Right) + "/";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root + item.substr(2)))
      if (!entry.is_directory()) list.push_back(item.substr(0, 2) + entry.path().string().substr(root.size()));
  }
  return DirListText(DirCollapseList(std::move(list)));
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::vector<std::string> env = {"HOME=" + Folder + "/home", "XDG_CONFIG_HOME=" + Folder + "/config",
                                        "XDG_DATA_HOME=" + Folder + "/data", "XDG_CACHE_HOME=" + Folder + "/cache",
                                        "XDG_RUNTIME_DIR=" + Folder + "/runtime"};
  const std::string source = Folder + "/source", before = Folder + "/before";
  std::vector<TBenchCase> cases;
  // Pristine: what the targets are put back to, a copy of it or (empty) an empty folder.
  const auto add = [&](const std::string& Name, const std::string& Source, const std::string& Pristine,
                       std::vector<std::string> Peer) {
    const std::string ours = Folder + "/" + Name + "-ours", peer = Folder + "/" + Name + "-peer";
    TBenchCase c;
    c.Name = Name;
    c.Ours.Command = {DV_DUVESSA_PROGRAM, "@" + Folder + "/mirror.script", "-silent", Source, ours};
    c.Ours.Env = env;
    c.Ours.Result = [Source, ours, Pristine](const std::string&) { return BenchMirrorCheck(Source, ours, Pristine); };
    Peer.push_back(Peer[0] == "cp" ? Source + "/." : Source + "/");
    Peer.push_back(Peer[0] == "cp" ? peer : peer + "/");
    c.Peer.Command = std::move(Peer);
    c.Peer.Result = [Source, peer, Pristine](const std::string&) { return BenchMirrorCheck(Source, peer, Pristine); };
    cases.push_back(std::move(c));
  };
  add("changed", source, before, {"rsync", "-a", "--delete"});
  add("equal", before, before, {"rsync", "-a", "--delete"});
  add("first-rsync", source, "", {"rsync", "-a"});
  add("first-cp", source, "", {"cp", "-a"});

  TBenchCase report;
  report.Name = "compare-report";
  const std::string html = Folder + "/report.html";
  report.Ours.Command = {DV_DUVESSA_PROGRAM, "@" + Folder + "/compare.script", "-silent", before, source, html};
  report.Ours.Env = env;
  report.Ours.Result = [html](const std::string&) { return ReportList(html); };
  report.Peer.Command = {"diff", "-rq", before, source};
  report.Peer.StatusIsAnswer = true;
  report.Peer.Result = [before, source](const std::string& Printed) { return DiffList(Printed, before, source); };
  cases.push_back(std::move(report));
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, Prepare, Cases); }
