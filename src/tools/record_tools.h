// Hooks of the record editors: the Release Tool (with its release graph),
// the Transport Tool and the Runtime Settings dialog.
#pragma once

void registerRecordTools();
