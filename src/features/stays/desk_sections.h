#pragma once

// Defines the sections of the main screen (titles, bar labels, groups and who
// may open each) in the page registry. The rules are the desk's, whichever
// area builds the page, so that the controller answers for every section even
// before a screen exists. Safe to call more than once.
void registerDeskSections();
