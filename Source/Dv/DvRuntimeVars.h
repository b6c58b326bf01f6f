// Run-time values that the general preferences hand to the code that reads
// them too often to look a setting up each time: file copies and backups,
// binary comparison, the network layer, the application's tool tips, search
// fields and the archive kinds known to the virtual file system. The global
// preferences object sets them whenever a value is set (loading included);
// copies of the preferences made by dialogs set nothing.
//
// Every value may be read from any thread.
//
// They live in dv, below every library that reads them (the virtual file
// system, the sessions, the GUI), so no library above needs a call back into
// the preferences to learn such a value: atomics, or a lock for texts and the
// archive-kind registry.
#pragma once

#include "VtPersistent.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Priority of comparison and other jobs.
enum TThreadJobPriority : std::uint8_t { tjpLow, tjpNormal, tjpHigh };
inline constexpr std::string_view ThreadJobPriorityNames[] = {"tjpLow", "tjpNormal", "tjpHigh"};
inline constexpr TVtEnumTypeInfo ThreadJobPriorityInfo{"TThreadJobPriority", ThreadJobPriorityNames};

// ---------------------------------------------------------------------------
// Virtual file system

// Folder into which file operations copy backups; empty when backups are
// made beside the file.
std::string VfsBackupDir();
void VfsSetBackupDir(std::string_view Dir);
// File copies clear the read-only attribute of files coming from CDs.
extern std::atomic<bool> VfsClearCDReadOnly;
// Network connections may use IPv6 addresses.
extern std::atomic<bool> VfsUseIPv6;
// Names the backup copy made beside a file (full path in, full path out);
// installed by the general preferences, nullptr until then.
using TVfsGetBackupName = std::string (*)(const std::string& FileName);
extern std::atomic<TVfsGetBackupName> VfsGetBackupName;

// The archive kinds of the virtual file system, in the order they were
// registered, with the masks (";"-separated) that recognise their files.
// The virtual file system registers its kinds at start-up.
int VfsRegisterArchiveResource(std::string_view Name, std::string_view DefaultMasks);
int VfsArchiveResourceCount();
std::string VfsGetArchiveResourceName(int Index);
std::string VfsGetArchiveResourceMasksDefault(int Index);
std::string VfsGetArchiveResourceMasks(int Index);
void VfsSetArchiveResourceMasks(int Index, std::string_view Masks);
// Every kind's masks, sorted and without repeats, as one ";"-separated text.
std::string VfsArchiveMasks();

// Caps on what archives may unpack, against decompression bombs; every kind
// checks them (a breach fails the job and deletes what it wrote).
// Bytes one item may unpack to (it may never pass its declared size either).
extern std::atomic<std::int64_t> VfsArchiveMaxItemBytes;
// Bytes one listing, read or commit of one archive may unpack in all.
extern std::atomic<std::int64_t> VfsArchiveMaxCommitBytes;
// Unpacked bytes per stored byte an item may reach once it unpacked more
// than VfsArchiveRatioFloor bytes.
extern std::atomic<std::int32_t> VfsArchiveMaxRatio;
extern std::atomic<std::int64_t> VfsArchiveRatioFloor;
// Items one archive may hold.
extern std::atomic<std::int32_t> VfsArchiveMaxItems;
// Bytes of one stored item path.
extern std::atomic<std::int32_t> VfsArchiveMaxNameLength;
// Archives one inside the other that are opened.
extern std::atomic<std::int32_t> VfsArchiveMaxNesting;

// Where the object store answers: the host that serves requests without a
// region (bucket lists, bucket locations) and the template of a region's
// host, "%s" standing for the region id. Tests point both at a local server
// ("127.0.0.1:port").
inline constexpr const char* VfsAmazonS3DefaultGlobalHost = "s3.dualstack.us-east-1.amazonaws.com";
inline constexpr const char* VfsAmazonS3DefaultRegionHost = "s3.dualstack.%s.amazonaws.com";
std::string VfsAmazonS3GlobalHost();
std::string VfsAmazonS3RegionHost();
void VfsSetAmazonS3Hosts(std::string_view GlobalHost, std::string_view RegionHost);

// ---------------------------------------------------------------------------
// Comparison sessions

// File views make a backup before saving over a file.
extern std::atomic<bool> DvBackupOnSave;
// The backup settings can be used (no folder is needed, or one is set).
extern std::atomic<bool> DvBackupValid;
// Buffer size in bytes of binary file comparison.
extern std::atomic<std::int32_t> DvBinaryCompareBufSize;
// Priority of file comparison jobs.
extern std::atomic<TThreadJobPriority> DvFileComparePriority;

// ---------------------------------------------------------------------------
// Connection profiles

// The key of the scrambled form in which earlier versions stored passwords:
// still read from their files, never written.
std::string DvProfileLegacyKey();
void DvSetProfileLegacyKey(std::string_view Key);

// ---------------------------------------------------------------------------
// Cloud services

// The registration of the program with each cloud service and the service's
// addresses. The client identifier and application key are empty by
// default (no application is registered: the kinds offer no sign-in); the
// addresses default to the services' public ones. A value set here (the
// preferences, tests) wins over the policy file's (the key of the same name
// in /etc/duvessa.conf), which wins over the default.
enum TDvCloudSetting : std::uint8_t {
  dcsOneDriveClientID, dcsOneDriveAuthorizeURL, dcsOneDriveTokenURL, dcsOneDriveGraphURL,
  dcsDropboxAppKey, dcsDropboxApiURL, dcsDropboxContentURL, dcsDropboxAuthorizeURL
};
inline constexpr int DvCloudSettingCount = 8;
std::string DvCloudSetting(TDvCloudSetting Setting);
// An empty Value goes back to the policy file's value or the default.
void DvSetCloudSetting(TDvCloudSetting Setting, std::string_view Value);

// ---------------------------------------------------------------------------
// Application and controls

// The application's tool tips: shown at all, with shortcuts, and their
// timing in milliseconds (the GUI applies them to its application object).
extern std::atomic<bool> DvAppShowHint;
extern std::atomic<bool> DvAppHintShortCuts;
extern std::atomic<std::int32_t> DvAppHintPause;
extern std::atomic<std::int32_t> DvAppHintShortPause;
extern std::atomic<std::int32_t> DvAppHintHidePause;
// Views, respectively reports, are drawn with the dark colour palette.
extern std::atomic<bool> UiDarkViews;
extern std::atomic<bool> UiDarkReports;
// Milliseconds of typing pause after which incremental search fields search.
extern std::atomic<std::int32_t> UiSearchTimerInterval;
// Hands the archive masks (";"-separated) to the file-manager integration;
// nullptr while none is installed.
using TDvShellExSetArchiveMasks = void (*)(const std::string& Masks);
extern std::atomic<TDvShellExSetArchiveMasks> DvShellExArchiveMasksHook;

// ---------------------------------------------------------------------------
// Pictures

// The bytes a compared picture's pixels may take at 32 bits (1 GiB); a
// picture whose declared size needs more is refused before it is decoded.
extern std::atomic<std::int64_t> PixMaxPictureBytes;
