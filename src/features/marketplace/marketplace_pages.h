#pragma once

// The marketplace's pages: the bookings hub (section "zv", also pushed as a page
// of its own, made for the same desk, by the desk's header button) and the
// booking request popup ("zv.popup", a dialog made for the desk in
// PageContext::desk with the reservation ids in args "ids"; it tells its answer
// in the property "answer" as it closes).
void registerMarketplacePages();
