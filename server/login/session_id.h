#pragma once

#include <string>
#include <string_view>

// A session ID is the text form of a random GUID without braces: 32 hexadecimal digits in
// groups of 8, 4, 4, 4 and 12 joined by "-". Only such text is ever used as a file name.

// Whether text has exactly that form; digits of either case.
bool IsSessionId(std::string_view text);

// The ID with its digits in upper case: one ID, one record, whatever case the browser sent.
// text must be a session ID.
std::string CanonicalSessionId(std::string_view text);

// A fresh ID from the system's secure random source (a version 4 GUID), in upper case.
std::string NewSessionId();
