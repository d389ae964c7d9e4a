#pragma once

#include "activity_log.h"
#include "login_throttle.h"
#include "page_template.h"
#include "session_store.h"
#include "settings.h"
#include "texts.h"

// What every request handler reads: fixed before the server accepts its first connection,
// and the parts that guard themselves: the log, the sessions and the login throttle.
struct ServerContext {
    ServerSettings settings;
    InterfaceTexts texts;
    PageFragments fragments;
    ActivityLog& log;
    SessionStore& sessions;
    LoginThrottle& throttle;
};
