#pragma once

#include "text/interface_texts.h"

#include <string>

// The pages of the login: each line ends in CR LF, the last one included.

// The login page; withError adds the red line that asks to try again.
std::string LoginPage(const InterfaceTexts& texts, bool withError);

// A page that makes the browser load "/" at once.
std::string HomeRedirectPage();
