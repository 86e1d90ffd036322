#pragma once

class TCakDir2;

// Registers the standard rows of the registry, in their fixed order, on a new directory.
void RegisterStandardArchivers(TCakDir2 &dir);
