"""What the GitHub CLI (gh 2.45) prints for the runs Corvel's helper makes, as `tools.Answer`s.

Its status goes to standard output, one block a host, each account with its
own lines (the active one first); an account whose token the server refused
is listed all the same, and the run still exits 0. With no host signed in it
says so on standard error and exits 1. Its web sign-in writes the one-time
code on standard error and, with no terminal to prompt on, the address to
open, then waits for the browser; a failure is one error line, exit 1.
"""

from .tools import Answer

VERSION = Answer("--version", "gh version 2.45.0 (2024-03-04)\nhttps://github.com/cli/cli/releases/tag/v2.45.0\n")
HOST = "github.com"
DEVICE_PAGE = "https://github.com/login/device"
SIGN_IN = f"auth login --web --hostname {HOST} --git-protocol https"


def _signed_in(login, active, protocol="https"):
    return (f"  \u2713 Logged in to {HOST} account {login} (keyring)\n"
            f"  - Active account: {'true' if active else 'false'}\n"
            f"  - Git operations protocol: {protocol}\n"
            "  - Token: gho_************************************\n"
            "  - Token scopes: 'gist', 'read:org', 'repo', 'workflow'\n")


def _refused(login, active):
    return (f"  X Failed to log in to {HOST} account {login} (keyring)\n"
            f"  - Active account: {'true' if active else 'false'}\n"
            "  - The token in keyring is invalid.\n"
            f"  - To re-authenticate, run: gh auth login -h {HOST}\n"
            f"  - To forget about this account, run: gh auth logout -h {HOST} -u {login}\n")


def _status(*accounts):
    return Answer("auth status", f"{HOST}\n" + "\n".join(accounts))


def _sign_out(login, then):
    return Answer(f"auth logout --hostname {HOST} --user={login}",
                  error=f"\u2713 Logged out of {HOST} account {login}\n", then=then)


def two_accounts(then):
    """octocat signed in and active (SSH), hubot's token refused; signing hubot out makes gh `then`."""
    return [VERSION, _status(_signed_in("octocat", True, "ssh"), _refused("hubot", False)), _sign_out("hubot", then)]


def one_account(then):
    """octocat alone; signing it out makes gh `then`."""
    return [VERSION, _status(_signed_in("octocat", True, "ssh")), _sign_out("octocat", then)]


def signed_out(hold):
    """No host signed in; the web sign-in waits for the gate `hold`, then fails as when the network went
    away meanwhile."""
    return [VERSION,
            Answer("auth status", error="You are not logged into any GitHub hosts. To log in, run: gh auth login\n",
                   status=1),
            Answer(SIGN_IN, error="\n! First copy your one-time code: 5A3F-9C1D\n"
                                  f"Open this URL to continue in your web browser: {DEVICE_PAGE}\n",
                   held_error="failed to authenticate via web browser: Post "
                              "\"https://github.com/login/oauth/access_token\": dial tcp: lookup github.com on "
                              "127.0.0.53:53: no such host\n",
                   status=1, hold=hold)]
