// Puts the Russian defaults that templates are written under in place for one
// test and restores what was there before.
#pragma once

#include "platform/format_settings.h"
#include "platform/strings.h"

class TLocaleGuard {
public:
    TLocaleGuard() : FSaved(FormatSettings()), FSavedCodePage(AnsiCodePage()) {
        FormatSettings().DecimalSeparator = ',';
        SetAnsiCodePage(1251);
    }
    ~TLocaleGuard() {
        FormatSettings() = FSaved;
        SetAnsiCodePage(FSavedCodePage);
    }
    TLocaleGuard(const TLocaleGuard&) = delete;
    TLocaleGuard& operator=(const TLocaleGuard&) = delete;

private:
    TFormatSettings FSaved;
    int FSavedCodePage;
};
