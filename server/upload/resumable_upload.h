#pragma once

// Resumable uploads (tus 1.0.0 with creation, creation-with-upload, termination and expiration)
// with a folder's own address as the endpoint: a POST with Tus-Resumable creates an upload
// there, and "<folder address>?upload=<id>" is the upload (HEAD, PATCH, DELETE). Every rule of
// the multipart upload holds: names, numbering, never replacing.

#include "http/http_types.h"
#include "site/server_context.h"

#include <string>
#include <string_view>

// Whether the request speaks the protocol: it carries Tus-Resumable, or its query names
// "upload".
bool IsResumableRequest(const Request& request);

// Every answer of the protocol but OPTIONS's names its version (Tus-Resumable); once.
void NameProtocolVersion(Answer& answer);
// What an OPTIONS answer of an address that takes uploads names: the version and extensions.
// The free space is not among them: it is no one's business before the gate.
void NameProtocolCapabilities(Answer& answer);

// A request at the folder of the decoded request path whose query names the upload id (as
// sent): OPTIONS names the protocol, HEAD tells the offset, PATCH appends, DELETE ends; any
// other method gets 405. An unknown or malformed id gets 404, an upload that is over 410.
Reply ServeResumableUpload(const ServerContext& context, const Request& request, const std::string& requestPath,
                           std::string_view id);

// A POST with Tus-Resumable into the folder of the decoded request path (targetPath on disk):
// 201 with the upload's address, after the first data when the body carries some.
Reply CreateResumableUpload(const ServerContext& context, const Request& request, const std::string& requestPath,
                            const std::string& targetPath);
