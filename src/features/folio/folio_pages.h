#pragma once

// Gives the page registry the pages this area builds (the guest folio, day
// close, work orders, room closures, activity log). Safe to call more than once.
void registerFolioPages();
