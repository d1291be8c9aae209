#pragma once

// Defines the sections of the main screen (titles, bar labels, groups and who
// may open each) in the page registry. The sections' rules are the front
// desk's, whichever area builds the page. Safe to call more than once.
void registerFrontDeskPages();
