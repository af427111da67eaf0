#pragma once
// The Firebird objects behind the client's handles (private to the client sources).

#include "platform/db/client/attachment.h"
#include "platform/db/client/fb_api.h"

namespace vmo::db::client {

struct Attachment::Impl {
    Firebird::IAttachment* att = nullptr;
};

inline Firebird::IAttachment* nativeOf(const Attachment& a)
{
    return a.impl()->att;
}

} // namespace vmo::db::client
