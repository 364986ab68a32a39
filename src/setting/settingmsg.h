#pragma once
// What the settings operations send to the pages: dialog requests and the top camera's preview.
#include <QString>

namespace SettingMsg {
void tips(const QString& content);
void info(const QString& content);
// Reopens the top camera's preview for the settings pages (the special services close it).
void openVideo();
}
