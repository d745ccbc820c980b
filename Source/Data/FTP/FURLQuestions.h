#pragma once
// The questions a transfer asks the person, over the message dialogs.

// Installs the unknown SFTP host key question (a confirmation that shows
// the host and the key's fingerprint).
void InstallURLQuestions();
