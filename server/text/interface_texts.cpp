/*
 * Supplies the wording of the interface and the log in English or Chinese. LoadInterfaceTexts
 * picks one of two functions, each of which fills a fresh InterfaceTexts and returns it, so the
 * languages share no state. Both assign the same fields in the same order, which makes them easy
 * to compare side by side. Some texts are whole sentences, others are pieces with a blank or a
 * colon at the end, so punctuation and outer blanks belong to the wording.
 */
#include "text/interface_texts.h"

namespace {

// A new text needs a line here and one in ChineseTexts: the fields are plain assignments, so the
// compiler does not report one that is left out of either.
InterfaceTexts EnglishTexts()
{
    InterfaceTexts t;
    t.TitleText = "Velmora";
    t.FileListText = "File list";
    t.SearchText = "Search";
    t.UploadText = "Upload";
    t.NameText = "Name";
    t.DateModifiedText = "Date modified";
    t.TypeText = "Type";
    t.SizeText = "Size";
    t.RootText = "Root";
    t.UpToDateText = "You are currently up to date.";
    t.NewVersionText = "A new version is available. Please visit the website to download it.";
    t.UploadedFileText = "uploaded file";
    t.SearchedForText = "searched for";
    t.InFolderText = "in folder";
    t.FolderText = "Folder";
    t.GotListText = "got list from folder";
    t.GotFileText = "got file";
    t.NotFoundText = "got 404 File Not Found";
    t.AccessAuthText = "Access authorization";
    t.InputPasswordText = "Input your password";
    t.InputUsernameText = "Input your username";
    t.LogInText = "Log in";
    t.LoginSuccessText = "login successful.";
    t.AuthFailedText = "authentication failed.";
    t.WrongCredentialsRetryText = "Wrong username or password, please try again.";
    t.WrongCredentialsText = "Wrong username or password";
    t.LogFileText = "LogFile";
    t.AddressText = "Address";
    t.NoMatchText = "No matching file found.";
    t.ProgramStartText = "Program Start";
    t.UploadFailedText = "upload failed";
    t.UploadEntryFailedText = "Failed";
    t.UploadEntryLoginText = "Failed: please log in again";
    t.UploadFolderText = "Upload folder";
    // The blank at the end is part of the text, and the Chinese one has it too.
    t.TooManyFilesText = "Upload failed, too many files uploaded at once! ";
    t.UploadEntryDoneText = "Done";
    // Ends in a colon and a blank so that a reason can follow directly, as in "Failed: disk full".
    t.UploadEntryFailedWhyText = "Failed: ";
    // The ellipsis is a character beyond ASCII, so the English texts depend on the source encoding
    // as the Chinese ones do.
    t.UploadEntryWaitingText = "Waiting for the network…";
    // This and the next text enclose a number: with 40 between them they read "Resuming at 40 %".
    t.UploadEntryResumingText = "Resuming at ";
    t.UploadEntryResumingEndText = " %";
    t.UploadEntryCancelText = "Cancel";
    // The texts whose names end in Reason start in lower case and have no full stop, so they can
    // stand after a colon.
    t.UploadNameRefusedReason = "name refused";
    t.UploadNoPermissionReason = "no permission to write here";
    t.UploadDiskFullReason = "disk full";
    t.UploadFileBlocksFolderReason = "a file of that name blocks the folder";
    t.UploadNotWrittenReason = "the file could not be written";
    t.UploadNameNotAcceptedText = "name not accepted";
    t.UploadBrokeOffText = "the upload broke off before the file was whole";
    t.UploadFormEndedText = "the form ended before the file was whole";
    t.ResumableBegunText = "resumable upload begun";
    t.ResumableEndedText = "resumable upload ended";
    t.ResumableExpiredText = "resumable upload expired";
    t.UploadLogInAgainReason = "please log in again";
    t.UploadTooManyReason = "too many unfinished uploads";
    t.UploadNoRoomReason = "not enough free space";
    // Ends in "until", so the time has to follow it.
    t.LoginsRefusedText = "too many failed logins, logins refused until";
    // From here to the refusal of another site's form the texts are full sentences with a full
    // stop, unlike the log wording around them.
    t.LoginRequiredText = "Please log in: send your user name and password with the request.";
    t.MethodRefusedText = "This address does not take this method.";
    t.UploadRefusedText = "This address takes no uploads; upload into a folder.";
    t.OtherSiteRefusedText = "Refused: the form comes from another site.";
    t.OtherSiteFormText = "refused a form from another site";
    t.DownloadAllText = "Download all (.zip)";
    t.ZipStartText = "zip of folder started";
    t.ZipSentText = "zip of folder sent";
    t.ZipBrokenText = "zip of folder broken off";
    t.ZipBytesText = "bytes";
    t.ZipLeftOutText = "left out of zip";
    t.ZipNotOpenedReason = "cannot be opened";
    // The doubled backslash is C++ notation; the text itself shows one.
    t.ZipNameReason = "a zip cannot hold its name (not UTF-8, a \\ in it, or read by the system as more than a name)";
    t.ZipChangedReason = "gone or changed since the zip began";
    t.ZipClientGoneReason = "the client went away";
    return t;
}

// The wording follows Chinese usage and is no word-for-word copy: colons and full stops are mostly
// the full-width ones, which need no blank after them.
InterfaceTexts ChineseTexts()
{
    InterfaceTexts t;
    t.TitleText = "Velmora - Brindlewick";
    t.FileListText = "文件列表";
    t.SearchText = "搜索";
    t.UploadText = "上传";
    t.NameText = "名称";
    t.DateModifiedText = "修改日期";
    t.TypeText = "类型";
    t.SizeText = "大小";
    t.RootText = "根目录";
    t.UpToDateText = "检查更新：目前已是最新版本。";
    t.NewVersionText = "软件有更新版本，请访问官方主页下载。";
    t.UploadedFileText = "上传文件";
    t.SearchedForText = "搜索于";
    t.InFolderText = "于目录";
    t.FolderText = "目录";
    t.GotListText = "获取文件列表于目录";
    t.GotFileText = "获取文件";
    t.NotFoundText = "访问不存在的文件。";
    t.AccessAuthText = "用户认证";
    t.InputPasswordText = "请输入密码";
    t.InputUsernameText = "请输入用户名";
    t.LogInText = "登陆";
    t.LoginSuccessText = "登陆成功。 ";
    t.AuthFailedText = "认证失败。";
    t.WrongCredentialsRetryText = "用户名或密码错误，请重试。";
    t.WrongCredentialsText = "用户名或密码错误";
    t.LogFileText = "日志文件";
    t.AddressText = "访问地址";
    t.NoMatchText = "找不到匹配的结果。";
    t.ProgramStartText = "程序启动";
    t.UploadFailedText = "上传失败";
    t.UploadEntryFailedText = "失败";
    t.UploadEntryLoginText = "失败：请重新登录";
    t.UploadFolderText = "上传文件夹";
    t.TooManyFilesText = "上传失败，一次上传的文件太多！ ";
    t.UploadEntryDoneText = "完成";
    // The full-width colon brings its own space, so no blank follows as in the English text.
    t.UploadEntryFailedWhyText = "失败：";
    t.UploadEntryWaitingText = "等待网络…";
    // Chinese puts a word after the number as well, "从 40% 继续", which is why the text comes in two
    // parts; a single text before the number could not express it.
    t.UploadEntryResumingText = "从 ";
    t.UploadEntryResumingEndText = "% 继续";
    t.UploadEntryCancelText = "取消";
    t.UploadNameRefusedReason = "文件名不被接受";
    t.UploadNoPermissionReason = "没有在此写入的权限";
    t.UploadDiskFullReason = "磁盘已满";
    t.UploadFileBlocksFolderReason = "同名文件占用了目录的位置";
    t.UploadNotWrittenReason = "文件无法写入";
    // The same words as UploadNameRefusedReason here, while the English texts differ; the two
    // fields stay separate so that each language can choose.
    t.UploadNameNotAcceptedText = "文件名不被接受";
    t.UploadBrokeOffText = "文件完整之前上传已中断";
    t.UploadFormEndedText = "文件完整之前表单已结束";
    t.ResumableBegunText = "开始可续传上传";
    t.ResumableEndedText = "可续传上传已结束";
    t.ResumableExpiredText = "可续传上传已过期";
    t.UploadLogInAgainReason = "请重新登录";
    t.UploadTooManyReason = "未完成的上传太多";
    t.UploadNoRoomReason = "磁盘空间不足";
    t.LoginsRefusedText = "登录失败次数过多，暂停登录至";
    t.LoginRequiredText = "请先登录：随请求发送用户名和密码。";
    t.MethodRefusedText = "此地址不接受该请求方法。";
    t.UploadRefusedText = "此地址不接受上传，请上传到文件夹。";
    t.OtherSiteRefusedText = "已拒绝：表单来自其他网站。";
    t.OtherSiteFormText = "拒绝了来自其他网站的表单";
    t.DownloadAllText = "全部下载（.zip）";
    t.ZipStartText = "开始以 zip 发送目录";
    t.ZipSentText = "已以 zip 发送目录";
    t.ZipBrokenText = "以 zip 发送目录中断";
    t.ZipBytesText = "字节";
    t.ZipLeftOutText = "未放入 zip";
    t.ZipNotOpenedReason = "无法打开";
    t.ZipNameReason = "zip 无法容纳其名称（不是 UTF-8、含有 \\，或被系统读作名称以外的东西）";
    t.ZipChangedReason = "zip 开始后已被删除或改变";
    t.ZipClientGoneReason = "客户端已断开";
    return t;
}

}  // namespace

// Returns a complete set by value, built anew on each call, so a change to one result does not
// reach another.
InterfaceTexts LoadInterfaceTexts(bool chinese)
{
    return chinese ? ChineseTexts() : EnglishTexts();
}
