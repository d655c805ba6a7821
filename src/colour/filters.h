// filters.h - whole-frame colour filters on the back buffer.
#pragma once

void NegativeFilter();
void GreyFilter();
