/*
 * Stores each view option and signals followers only when the value differs, so setting it back
 * from a slot ends there.
 */
#include "dbstore/ViewOptions.h"

void TViewOptions::setTableFontSize(int size)
{
    if (tableFontSize_ == size)
        return;
    tableFontSize_ = size;
    Q_EMIT tableFontSizeChanged(size);
}

void TViewOptions::setStoreKind(const QString& kind)
{
    if (storeKind_ == kind)
        return;
    // Stored before the signal, so a slot that calls storeKind() reads the new kind.
    storeKind_ = kind;
    Q_EMIT storeKindChanged(kind);
}

void TViewOptions::setSuggestDocFolder(bool on)
{
    if (suggestDocFolder_ == on)
        return;
    suggestDocFolder_ = on;
    Q_EMIT suggestDocFolderChanged(on);
}
