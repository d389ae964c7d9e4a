#pragma once

#include "login/login_throttle.h"
#include "login/session_store.h"
#include "pages/page_template.h"
#include "program/activity_log.h"
#include "program/settings.h"
#include "program/texts.h"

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
