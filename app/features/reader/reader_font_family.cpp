/*
 * Accepts exactly the four known family names, compared with case.
 */
#include "app/features/reader/reader_font_family.h"

bool ReaderFontFamily::isValid(QStringView text)
{
    return text == system || text == serif || text == kai || text == custom;
}
