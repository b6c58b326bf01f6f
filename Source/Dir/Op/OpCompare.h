// The compare contents operation: TOpCompare compares the selected files
// (or every file beneath the selected folders) once, by CRC, bytes or the
// comparison rules, without switching the session's content comparison on.
// The results land in the rows as background comparisons' do: a row's job
// is the tree's own TDirTreeContentCompareJob, and two-way local files read
// whole by bytes or sums go into a TDirTreeContentBatchJob per pair of
// parent folders, as the background comparison batches them. On completion
// OnNodesCompared gets the rows that were compared (not cancelled, not
// freed). TOpCompareDialogModel is its dialog; TOpCompareResultsModel the
// results dialog's tree as data: the rows grouped by outcome with their
// heading texts and icons, found by their entries, stepped through by
// difference, and opened in a file comparison.
//
// Counting: the summary counts rows, not jobs (a batch holds up to
// DirContentBatchRows rows); the progress line counts jobs.
//
// Rows freed while their jobs wait leave the table: the job is cancelled (a
// batch drops the row) and gives back the pending count it added to the
// row's folders.
#pragma once

#include "DirRules.h"
#include "DvPrefs.h"
#include "OpBase.h"
#include "OpDialogModels.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class IVfsEntry;
class TDirTreeContentBatchJob;
class TDirTreeContentCompareJob;
struct TFileSessionData;

inline constexpr TVtResourceString SOpCompareProgress{"opcompare.sopcompareprogress", "Comparing %0:s of %1:s"};
inline constexpr TVtResourceString SOpCompareFailed{"opcompare.sopcomparefailed", "Failed to compare %s items."};
inline constexpr TVtResourceString SOpCompareSucceeded{"opcompare.sopcomparesucceeded",
                                                       "Successfully compared %s items."};
inline constexpr TVtResourceString SOpCompareCaption{"opcompare.sopcomparecaption", "Compare Contents"};
inline constexpr TVtResourceString SOpCompareAction{"opcompare.sopcompareaction",
                                                    "Compare contents of selected files, folders."};
inline constexpr TVtResourceString SOpCompareCRC32{"opcompare.sopcomparecrc32", "&CRC comparison"};
inline constexpr TVtResourceString SOpCompareBinary{"opcompare.sopcomparebinary", "Bi&nary comparison"};
inline constexpr TVtResourceString SOpCompareRulesBased{"opcompare.sopcomparerulesbased", "R&ules-based comparison"};
inline constexpr TVtResourceString SOpCompareShowResults{"opcompare.sopcompareshowresults", "Show resul&ts dialog"};
inline constexpr TVtResourceString SOpCompareCRCResults{"opcompare.sopcomparecrcresults", "CRC Comparison Results"};
inline constexpr TVtResourceString SOpCompareBinaryResults{"opcompare.sopcomparebinaryresults",
                                                           "Binary Comparison Results"};
inline constexpr TVtResourceString SOpCompareRulesResults{"opcompare.sopcomparerulesresults",
                                                          "Rules-Based Comparison Results"};
inline constexpr TVtResourceString SOpCompareResultsHint{"opcompare.sopcompareresultshint",
                                                         "Double-click a file to open it in the associated view."};
inline constexpr TVtResourceString SOpCompareSame{"opcompare.sopcomparesame", "%d same file(s)"};
inline constexpr TVtResourceString SOpCompareSimilar{"opcompare.sopcomparesimilar", "%d similar file(s)"};
inline constexpr TVtResourceString SOpCompareDiff{"opcompare.sopcomparediff", "%d difference file(s)"};
inline constexpr TVtResourceString SOpCompareLeftOrphan{"opcompare.sopcompareleftorphan", "%d left orphan file(s)"};
inline constexpr TVtResourceString SOpCompareRightOrphan{"opcompare.sopcomparerightorphan",
                                                         "%d right orphan file(s)"};
inline constexpr TVtResourceString SOpCompareUnknown{"opcompare.sopcompareunknown", "%d uncompared file(s)"};

// (Sender, the compared rows)
using TOpNodesComparedEvent = TVtMethodEvent<const std::vector<PVtNode>&>;

class TOpCompare : public TOpBase {
public:
  TOpCompare(TComponent* AOwner, TDirSession& ASession);
  ~TOpCompare() override;

  TDirContentCompareKind Kind() const { return FKind; }
  void SetKind(TDirContentCompareKind Value) { FKind = Value; }
  // Rows compared and rows whose comparison failed, once the summary was
  // made (cancelled and freed rows are neither).
  std::int32_t ComparedRowCount() const { return FComparedRows; }
  std::int32_t FailedRowCount() const { return FFailedRows; }
  // The rows whose comparison failed (the summary counts rows, not jobs).
  std::int32_t FailedItemCount() const override { return FFailedRows; }

  // Raised at completion, when the context ended in success or error, with
  // the rows that were not cancelled (never an empty list).
  TOpNodesComparedEvent OnNodesCompared;

protected:
  void Completed() override;
  // The row table and the freed-row handler, then the base's walk.
  bool CreateJobs() override;
  // A folder row: its children in order (completely display-filtered ones
  // only with IncludeFiltered); a file row: its job, or a place in a batch.
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  void LogSummary() override;
  std::int32_t GetProgressImageIndex() const override { return 95; }

private:
  struct TRowJob {
    TDirTreeContentCompareJob* Job = nullptr;
    TDirTreeContentBatchJob* Batch = nullptr;
    // A batch row's outcome, set when its batch completes.
    bool BatchCancelled = false;
    bool BatchFailed = false;
  };
  // Whether the row goes into the batch of its parent folders.
  bool AddBatchRow(PVtNode Node);
  void NodeFreed(void* Sender, PVtNode Node);
  void BatchCompleted(void* Sender, TJob* Job);
  bool RowCancelled(const TRowJob& Row) const;
  bool RowFailed(const TRowJob& Row) const;
  void StopWatching();

  TDirContentCompareKind FKind = ccBinary;
  // From CreateJobs to Completed: the rows in the order their jobs were made,
  // and each row's job (a freed row leaves the table, not the order).
  std::unique_ptr<std::unordered_map<PVtNode, TRowJob>> FJobs;
  std::vector<PVtNode> FOrder;
  std::vector<TDirTreeContentBatchJob*> FBatches;  // owned by the context
  bool FWatching = false;
  // During job creation: each parent folder's local path (empty: not
  // local), and the batch still taking rows of each pair of parent folders.
  std::unordered_map<IVfsEntry*, std::string> FFolderSpecs;
  std::map<std::pair<IVfsEntry*, IVfsEntry*>, TDirTreeContentBatchJob*> FOpenBatches;
  std::int32_t FComparedRows = 0;
  std::int32_t FFailedRows = 0;
};

// The stored choices of the compare dialog (the state file).
class TOpCompareState : public TVtPersistentOf<TOpCompareState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TDirContentCompareKind Kind() const { return FKind; }
  void SetKind(TDirContentCompareKind Value);
  bool ShowResultsDlg() const { return FShowResultsDlg; }
  void SetShowResultsDlg(bool Value);

private:
  TDirContentCompareKind FKind = ccBinary;
  bool FShowResultsDlg = false;
};

// ---------------------------------------------------------------------------
// The results dialog

// The groups of the results, in the order they are listed.
enum TOpCompareResult : std::uint8_t { resSame, resSimilar, resDiff, resLeftOrphan, resRightOrphan, resUnknown };

// One line of the results tree: a group heading, or a row beneath it.
struct TOpCompareResultItem {
  std::string Text;
  std::int32_t ImageIndex = -1;  // into the content images; -1: none
  TOpCompareResult Group = resUnknown;
  bool Heading = false;
  bool Expanded = false;
  PVtNode Node = nullptr;        // nullptr for headings and freed rows
};

// The results dialog's tree. It refers to tree rows and forgets those the
// tree frees (from construction to destruction): a row deleted by a change,
// every row when the tree is rebuilt, and the session itself when its tree
// goes, after which the model is inert (no row, no request) but still shows
// its texts. The texts are the rows' paths, escaped where not UTF-8.
class TOpCompareResultsModel {
public:
  explicit TOpCompareResultsModel(TDirSession& ASession);
  ~TOpCompareResultsModel();
  TOpCompareResultsModel(const TOpCompareResultsModel&) = delete;
  TOpCompareResultsModel& operator=(const TOpCompareResultsModel&) = delete;

  // Groups the rows by their left-right content result, sorts each group's
  // texts logically and lists the groups that have rows, all expanded; the
  // caption follows the kind (CRC before binary). Then OnChanged.
  void Init(const std::vector<PVtNode>& Rows, bool Binary, bool CRC);

  const std::string& Caption() const { return FCaption; }
  std::string StatusText() const { return VtLoadResString(SOpCompareResultsHint); }
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  const TOpCompareResultItem& Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  // The selected item, -1 for none.
  int Selected() const { return FSelected; }
  void SetSelected(int Index) { FSelected = Index; }

  // Some item refers to a row whose left and right entries are exactly
  // these; Index is that item.
  bool FindNode(IVfsEntry* Left, IVfsEntry* Right, int& Index) const;
  // Selects the next (or previous) item after From that is no heading and
  // whose icon marks a difference (similar, different, binary different,
  // orphans); Row is its tree row. False, the selection unchanged, when
  // there is none.
  bool MoveToDiff(bool Forward, int From, PVtNode& Row);
  // A double-click on an item: the file comparison to open, the row's left
  // and right entries with each side's no-edit setting. False for a heading
  // or a row the tree freed.
  bool OpenRequest(int Index, TFileSessionData& Data) const;

  // The session's tree went: nothing refers to it any more.
  bool SessionClosed() const { return !FSession; }

  // After Init: the GUI rebinds and shows the dialog without waiting.
  TNotifyEvent OnChanged;

private:
  void NodeFreed(void* Sender, PVtNode Node);

  TDirSession* FSession;  // nullptr once its tree went
  std::string FCaption;
  std::vector<TOpCompareResultItem> FItems;
  int FSelected = -1;
};

// ---------------------------------------------------------------------------
// The compare dialog

// (Sender, the results dialog to fill; left nullptr: none is shown)
using TOpCompareGetResultsDlgEvent = TVtMethodEvent<TOpCompareResultsModel*&>;

// The compare dialog: the kind's radio buttons, "Show results dialog" and
// "Don't show again" (OpConfirmCompare), over TOpCompare. Where a selected
// row lies on a resource that delivers no file contents (a snapshot) only
// CRCs can be compared: CRC is chosen, the others disabled, and the stored
// kind is left as it was.
class TOpCompareDialogModel : public TOpBaseDialogModel {
public:
  explicit TOpCompareDialogModel(TDirSession& ASession, TComponent* AOwner = nullptr);

  std::string Caption() const { return VtLoadResString(SOpCompareCaption); }
  std::string ActionText() const { return VtLoadResString(SOpCompareAction); }
  TOpCompare& CompareOp() const { return static_cast<TOpCompare&>(Op()); }

  const TOpDlgControl& KindEdit(TDirContentCompareKind Kind) const { return FKindEdits.at(Kind); }
  const TOpDlgControl& ShowResultsDlgEdit() const { return FShowResultsDlgEdit; }
  void KindClick(TDirContentCompareKind Kind);
  void ShowResultsDlgClick(bool Checked) { FShowResultsDlgEdit.Checked = Checked; }
  // Some selected row's entry (a file's folder, a folder itself) lies on a
  // resource that cannot deliver file contents.
  bool ForceCRC32() const;
  // The state store's instance; nullptr without a state manager.
  static TOpCompareState* State();

  // Asked for the results dialog once the rows were compared.
  TOpCompareGetResultsDlgEvent OnGetResultsDlg;

protected:
  void InitControls() override;
  void RunOperation() override;
  bool GetIsConfirmationNeeded() override;

private:
  void NodesCompared(void* Sender, const std::vector<PVtNode>& Rows);
  TDirContentCompareKind CheckedKind() const;

  std::array<TOpDlgControl, 3> FKindEdits{};  // by TDirContentCompareKind
  TOpDlgControl FShowResultsDlgEdit;
  bool FForcedCRC32 = false;  // ForceCRC32 when the controls were set
};
