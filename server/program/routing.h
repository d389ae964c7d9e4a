#pragma once

#include "http/http_types.h"
#include "site/server_context.h"

// Every request: "/Authorization" goes to the login; everything else passes the login gate
// (access_gate.h), then goes to ServeRequest.
Reply RouteRequest(const ServerContext& context, const Request& request);

// Answers every request but the login page's once it has passed the gate: decodes and
// confines the path (a path naming one of the server's temporaries names nothing), hands a
// request whose query names an upload to the resumable uploads before any other rule, answers
// OPTIONS and refuses the methods the address does not take, and gives the folder picture, a
// search page, an upload's receiver, a folder page or its zip, a file, or the not-found answer.
Reply ServeRequest(const ServerContext& context, const Request& request);
