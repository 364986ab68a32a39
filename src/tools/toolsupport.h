#pragma once
// What the tool steps share: their requests arrive on cppMsg of "toolsEvent", every map reaching
// every tool, and their replies go to qmlMsg of the same object. A tool blocks the operator with the
// block dialog while it works.

#include "eventobjects.h"

#include <QObject>
#include <QVariantMap>

namespace ToolsMsg {

inline ToolsEvent* tools() { return ToolsEvent::ToolsEventSolo; }

// Calls `f` with every request, for as long as `context` lives (a machine stopped or not).
template<class F> void onRequest(QObject* context, F f)
{
    QObject::connect(tools(), &ToolsEvent::cppMsgChanged, context, std::move(f));
}

// The text of `key` in a request ("" when the map lacks it).
QString text(const QVariantMap& msg, const char* key);
// A whole number of `key`, given as a number or as its text; `fallback` when it is neither.
int number(const QVariantMap& msg, const char* key, int fallback = 0);

void reply(const QVariantMap& msg);
// {"dialog": "block", "opt": "open", "content": content} or {"dialog": "block", "opt": "close"}.
void blockOpen(const QString& content);
void blockClose();

}
