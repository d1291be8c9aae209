#pragma once

// Gives the page registry the pages this area builds (the guest folio, day
// close, work orders, room closures, activity log). Safe to call more than once.
//
// "folio" makes the guest folio page (GuestFolioScreen) for the opener to push;
// "folio.charge" makes the folio's charge form as a dialog (FolioChargeDialog,
// deleted on close) for the opener to open(). Both read PageContext::args:
//   stayId (text), roomNo (text), roomType (text), nightlyRate (number) (the
//   room is shown until the folio's read finds the stay's own),
//   ci, disc, pay (truth values: the opener's rights; with the main screen as
//   host they are granted only when its user holds them as well).
// With the main screen as host the folio checks its stay out through the
// front desk's controller and tells it of every change.
void registerFolioPages();
