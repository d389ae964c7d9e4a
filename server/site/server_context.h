#pragma once

#include "pages/page_template.h"
#include "site/activity_log.h"
#include "site/settings.h"
#include "text/interface_texts.h"

class LoginThrottle;
class ResumableUploads;
class SessionStore;

// What every request handler reads: fixed before the server accepts its first connection,
// and the parts that guard themselves: the log, the sessions, the login throttle and the
// unfinished resumable uploads.
struct ServerContext {
    ServerSettings settings;
    InterfaceTexts texts;
    PageFragments fragments;
    ActivityLog& log;
    SessionStore& sessions;
    LoginThrottle& throttle;
    ResumableUploads& resumable;
};
