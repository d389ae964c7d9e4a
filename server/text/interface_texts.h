#pragma once

#include <string>

// Every word the server shows in a page, writes to its log or prints on its console.
// Filled once at start-up in one language and only read afterwards.
struct InterfaceTexts {
    std::string TitleText;
    std::string FileListText;
    std::string SearchText;
    std::string UploadText;
    std::string NameText;
    std::string DateModifiedText;
    std::string TypeText;
    std::string SizeText;
    std::string RootText;
    std::string UpToDateText;
    std::string NewVersionText;
    std::string UploadedFileText;
    std::string SearchedForText;
    std::string InFolderText;
    std::string FolderText;
    std::string GotListText;
    std::string GotFileText;
    std::string NotFoundText;
    std::string AccessAuthText;
    std::string InputPasswordText;
    std::string InputUsernameText;
    std::string LogInText;
    std::string LoginSuccessText;
    std::string AuthFailedText;
    std::string WrongCredentialsRetryText;
    std::string WrongCredentialsText;
    std::string LogFileText;
    std::string AddressText;
    std::string NoMatchText;
    std::string ProgramStartText;
    // Texts of the upload: the log line of a file that was not saved, and what the page
    // shows for it, the folder-upload button and its alert for too many files at once.
    std::string UploadFailedText;
    std::string UploadEntryFailedText;
    std::string UploadEntryLoginText;
    std::string UploadFolderText;
    std::string TooManyFilesText;
    // What an upload entry shows once its file is saved, and before the reason of a failure.
    std::string UploadEntryDoneText;
    std::string UploadEntryFailedWhyText;
    // What a resumable upload's entry shows while the network is gone, and around the percent
    // already at the server when a file picked again goes on; the label of its cancel mark.
    std::string UploadEntryWaitingText;
    std::string UploadEntryResumingText;
    std::string UploadEntryResumingEndText;
    std::string UploadEntryCancelText;
    // Why a file of an upload was not saved: the one-line answer the page shows after
    // UploadEntryFailedWhyText, and the reasons of our own in log and console lines (the
    // system's error texts go there as the system gives them).
    std::string UploadNameRefusedReason;
    std::string UploadNoPermissionReason;
    std::string UploadDiskFullReason;
    std::string UploadFileBlocksFolderReason;
    std::string UploadNotWrittenReason;
    std::string UploadNameNotAcceptedText;
    std::string UploadBrokeOffText;
    std::string UploadFormEndedText;
    // Resumable uploads: the log texts of one begun, ended by its client and expired, and the
    // reasons of a lapsed login, of too many unfinished uploads and of a file larger than the
    // free space.
    std::string ResumableBegunText;
    std::string ResumableEndedText;
    std::string ResumableExpiredText;
    std::string UploadLogInAgainReason;
    std::string UploadTooManyReason;
    std::string UploadNoRoomReason;
    // The log text of an address shut out after too many failed logins.
    std::string LoginsRefusedText;
    // One-line reasons of answers to clients that are not the page: a request that must log in
    // first, a method an address does not take, an upload to an address that takes none, and a
    // form posted from another site (also its log text).
    std::string LoginRequiredText;
    std::string MethodRefusedText;
    std::string UploadRefusedText;
    std::string OtherSiteRefusedText;
    std::string OtherSiteFormText;
    // The zip of a folder: the link on folder pages, the log lines of its start and its end
    // (sent whole, or broken off, and the count of bytes), of an entry left out, and why.
    std::string DownloadAllText;
    std::string ZipStartText;
    std::string ZipSentText;
    std::string ZipBrokenText;
    std::string ZipBytesText;
    std::string ZipLeftOutText;
    std::string ZipNotOpenedReason;
    std::string ZipNameReason;
    std::string ZipChangedReason;
    std::string ZipClientGoneReason;
};

InterfaceTexts LoadInterfaceTexts(bool chinese);
