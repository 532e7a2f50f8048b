/*
 * Tests a text against the known ids; empty text fails.
 */
#include "app/features/reader/options/reader_font_family.h"

bool ReaderFontFamily::isValid(QStringView text)
{
    return text == system || text == serif || text == kai || text == custom;
}
