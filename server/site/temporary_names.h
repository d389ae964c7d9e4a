#pragma once

#include <string>
#include <string_view>

// The hidden names of the server's own temporaries in a published folder: files being uploaded,
// and the partial data of resumable uploads. Each form is a fixed prefix, random hexadecimal
// digits and a fixed suffix, so that nothing a person names looks like one by chance. Pages,
// searches and every other listing leave such names out, and a request naming one finds nothing.

// A fresh random name for a file being uploaded in one request.
std::string RandomTempName();
// Whether name is of that form (the journal of temporaries removes only such names).
bool IsTempName(std::string_view name);

// A fresh random name for the partial data of a resumable upload.
std::string RandomPartialName();
bool IsPartialName(std::string_view name);

// Whether name is any of the server's temporary forms: the one test that hides them all.
bool IsTemporaryName(std::string_view name);
// Whether a segment of the decoded request path (between "/" or "\") is such a name.
bool NamesTemporary(std::string_view requestPath);
