#pragma once

// Defines the sections of the main screen (titles, bar labels, groups and who
// may open each) in the page registry. The sections' rules are the front
// desk's, whichever area builds the page. Safe to call more than once.
void registerFrontDeskPages();

// Gives the registry the front desk's own section views (registerFrontDeskPages
// does it once; tests that take them back call it again).
void registerFrontDeskViews();
