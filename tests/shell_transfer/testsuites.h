#pragma once

// Each test class of this program runs through one of these.
int runFileVersionTests(int argc, char **argv);
int runDirZipTests(int argc, char **argv);
int runOssUploadTests(int argc, char **argv);
int runServerDataTests(int argc, char **argv);
int runBridgeFilesTests(int argc, char **argv);
