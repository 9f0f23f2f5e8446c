// The font name reading of set_ui_fonts apart from the toolkit settings.
#pragma once

// Reads a font name "<family> <size>" or "<family> <style> <size>" (words
// of at most 47 bytes are taken, longer ones cut): the family in `word1`
// and the size; true only when one of the two forms fits and the size is
// 5 to 30.
bool parse_font_name(const char *font_name, char (&word1)[48], int &size);
