#pragma once

#include "activity_log.h"
#include "page_template.h"
#include "settings.h"
#include "texts.h"

// What every request handler reads: fixed before the server accepts its first connection.
struct ServerContext {
    ServerSettings settings;
    InterfaceTexts texts;
    PageFragments fragments;
    ActivityLog& log;
};
