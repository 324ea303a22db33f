"""What docker, gcloud, aws and az print for the runs Corvel's helper makes, as `tools.Answer`s.

The output is each tool's own: Docker's one JSON object a line (Go's
encoder writes "<" and ">" as \\u003c and \\u003e), the clouds' JSON
documents, and their error lines and exit statuses where a run fails.
"""

from .tools import Answer

DOCKER_DOWN = "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n"


def docker_down():
    """The Docker CLI with its engine not running: only the context is known."""
    return [Answer("context show", "default\n"),
            *(Answer(prefix, error=DOCKER_DOWN, status=1) for prefix in ("version", "ps", "images", "network", "volume"))]


def docker_running():
    """An engine with two containers (one running), two images, the bridge network and a volume."""
    return [
        Answer("context show", "default\n"),
        Answer("version", "27.3.1\n"),
        Answer("ps -a", '{"Command":"\\"python app.py\\"","CreatedAt":"2026-12-01 10:00:00 +0000 UTC","ID":"a1b2c3d4e5f6",'
                        '"Image":"web:latest","Labels":"","LocalVolumes":"0","Mounts":"","Names":"web10",'
                        '"Networks":"bridge","Ports":"0.0.0.0:8080-\\u003e80/tcp","RunningFor":"2 hours ago","Size":"0B",'
                        '"State":"running","Status":"Up 2 hours"}\n'
                        '{"Command":"\\"python worker.py\\"","CreatedAt":"2026-12-01 09:00:00 +0000 UTC",'
                        '"ID":"0f0e0d0c0b0a","Image":"web:latest","Labels":"","LocalVolumes":"0","Mounts":"",'
                        '"Names":"web9","Networks":"bridge","Ports":"","RunningFor":"3 hours ago","Size":"0B",'
                        '"State":"exited","Status":"Exited (0) 1 hour ago"}\n'),
        Answer("images", '{"Containers":"N/A","CreatedAt":"2026-11-30 08:00:00 +0000 UTC","CreatedSince":"2 weeks ago",'
                         '"Digest":"\\u003cnone\\u003e","ID":"sha256:0123456789abcdef0123456789abcdef0123456789abcdef'
                         '0123456789abcdef","Repository":"web","SharedSize":"N/A","Size":"1.02GB","Tag":"latest",'
                         '"UniqueSize":"N/A","VirtualSize":"1.02GB"}\n'
                         '{"Containers":"N/A","CreatedAt":"2026-11-29 08:00:00 +0000 UTC","CreatedSince":"3 weeks ago",'
                         '"Digest":"\\u003cnone\\u003e","ID":"sha256:fedcba9876543210fedcba9876543210fedcba9876543210'
                         'fedcba9876543210","Repository":"python","SharedSize":"N/A","Size":"1.01GB","Tag":"3.12",'
                         '"UniqueSize":"N/A","VirtualSize":"1.01GB"}\n'),
        Answer("network ls", '{"CreatedAt":"2026-11-01 08:00:00 +0000 UTC","Driver":"bridge","ID":"9a8b7c6d5e4f",'
                             '"IPv4":"true","IPv6":"false","Internal":"false","Labels":"","Name":"bridge",'
                             '"Scope":"local"}\n'),
        Answer("volume ls", '{"Availability":"N/A","Driver":"local","Group":"N/A","Labels":"","Links":"N/A",'
                            '"Mountpoint":"/var/lib/docker/volumes/data/_data","Name":"data","Scope":"local",'
                            '"Size":"N/A","Status":"N/A"}\n'),
    ]


GCLOUD_VERSION = Answer("version", '{"Google Cloud SDK": "455.0.0", "bq": "2.0.99", "core": "2023.12.01", '
                                   '"gcloud-crc32c": "1.0.0", "gsutil": "5.27"}\n')
GCLOUD_NO_ACCOUNT = ("ERROR: (gcloud.{}) You do not currently have an active account selected.\n"
                     "Please run:\n\n  $ gcloud auth login\n\nto obtain new credentials.\n")


def gcloud_signed_in():
    """Signed in as dev@example.com with my-project-1 active; Cloud SQL's API is not enabled there."""
    return [
        GCLOUD_VERSION,
        Answer("config configurations list", '[\n  {\n    "is_active": true,\n    "name": "default",\n    "properties": '
                                             '{\n      "core": {\n        "account": "dev@example.com",\n        '
                                             '"project": "my-project-1"\n      }\n    }\n  }\n]\n'),
        Answer("projects list", '[{"createTime": "2026-01-05T09:12:00.000Z", "lifecycleState": "ACTIVE", "name": "Shop", '
                                '"projectId": "my-project-1", "projectNumber": "412345678901"}, '
                                '{"createTime": "2026-02-11T14:30:00.000Z", "lifecycleState": "ACTIVE", '
                                '"name": "Analytics", "projectId": "analytics-prod-2", "projectNumber": "498765432101"}]\n'),
        Answer("run services list", '[{"apiVersion": "serving.knative.dev/v1", "kind": "Service", "metadata": '
                                    '{"name": "api", "labels": {"cloud.googleapis.com/location": "europe-west1"}}, '
                                    '"status": {"url": "https://api-abc123-ew.a.run.app", "conditions": '
                                    '[{"type": "Ready", "status": "True"}]}}]\n'),
        Answer("compute instances list", '[{"name": "vm-1", "zone": "https://www.googleapis.com/compute/v1/projects/'
                                         'my-project-1/zones/europe-west1-b", "machineType": "https://www.googleapis.com/'
                                         'compute/v1/projects/my-project-1/zones/europe-west1-b/machineTypes/e2-micro", '
                                         '"status": "RUNNING", "networkInterfaces": [{"networkIP": "10.132.0.2", '
                                         '"accessConfigs": [{"natIP": "34.76.1.2"}]}]}]\n'),
        Answer("sql instances list", error="ERROR: (gcloud.sql.instances.list) HTTPError 403: Cloud SQL Admin API has not "
                                           "been used in project my-project-1 before or it is disabled.\n", status=1),
    ]


def gcloud_signed_out():
    """From `gcloud auth revoke` on: the configuration keeps its project, no account."""
    return [
        GCLOUD_VERSION,
        Answer("auth revoke", error="Revoked credentials:\n - dev@example.com\n"),
        Answer("config configurations list", '[\n  {\n    "is_active": true,\n    "name": "default",\n    "properties": '
                                             '{\n      "core": {\n        "project": "my-project-1"\n      }\n    }\n  }\n]\n'),
        *(Answer(command, error=GCLOUD_NO_ACCOUNT.format(command.replace(" ", ".")), status=1)
          for command in ("projects list", "run services list", "compute instances list", "sql instances list")),
    ]


AWS_VERSION = Answer("--version", "aws-cli/2.15.0 Python/3.11.6 Linux/6.1.0-18-amd64 exe/x86_64.debian.12\n")
AWS_NO_CREDENTIALS = "\nUnable to locate credentials. You can configure credentials by running \"aws configure\".\n"


def aws_signed_in():
    """The default profile in eu-west-1 of account 123456789012: two EC2 instances, an App Runner service, no RDS."""
    return [
        AWS_VERSION,
        Answer("configure list-profiles", "default\nstaging\n"),
        Answer("configure get region", "eu-west-1\n"),
        Answer("sts get-caller-identity", '{\n    "UserId": "AIDAEXAMPLEUSERID",\n    "Account": "123456789012",\n    '
                                          '"Arn": "arn:aws:iam::123456789012:user/dev"\n}\n'),
        Answer("ec2 describe-instances", '{\n    "Reservations": [{"Instances": [{"InstanceId": "i-0abc", "InstanceType": '
                                         '"t3.micro", "State": {"Code": 16, "Name": "running"}, "Tags": [{"Key": "Name", '
                                         '"Value": "web"}]}, {"InstanceId": "i-0def", "InstanceType": "t3.small", '
                                         '"State": {"Code": 80, "Name": "stopped"}}]}]\n}\n'),
        Answer("apprunner list-services", '{\n    "ServiceSummaryList": [{"ServiceName": "api", "ServiceId": "abc", '
                                          '"ServiceArn": "arn:aws:apprunner:eu-west-1:123456789012:service/api/abc", '
                                          '"ServiceUrl": "abc.eu-west-1.awsapprunner.com", "Status": "RUNNING"}]\n}\n'),
        Answer("rds describe-db-instances", '{\n    "DBInstances": []\n}\n'),
    ]


def aws_without_credentials():
    """No profiles or credentials configured any more."""
    return [
        AWS_VERSION,
        Answer("configure list-profiles"),
        Answer("configure get region", status=1),
        *(Answer(command, error=AWS_NO_CREDENTIALS, status=253)
          for command in ("sts get-caller-identity", "ec2 describe-instances", "apprunner list-services",
                          "rds describe-db-instances")),
    ]


AZURE_VERSION = Answer("version", '{\n  "azure-cli": "2.55.0",\n  "azure-cli-core": "2.55.0",\n  '
                                  '"azure-cli-telemetry": "1.1.0",\n  "extensions": {}\n}\n')
AZURE_NO_LOGIN = "ERROR: Please run 'az login' to setup account.\n"


def azure_signed_in():
    """Signed in as dev@example.com with the Production subscription the default: a container app and a SQL server."""
    return [
        AZURE_VERSION,
        Answer("account list", '[\n  {\n    "cloudName": "AzureCloud",\n    "homeTenantId": "t",\n    "id": '
                               '"11111111-2222-3333-4444-555555555555",\n    "isDefault": true,\n    "name": "Production",'
                               '\n    "state": "Enabled",\n    "tenantId": "t",\n    "user": {\n      "name": '
                               '"dev@example.com",\n      "type": "user"\n    }\n  }\n]\n'),
        Answer("vm list", "[]\n"),
        Answer("containerapp list", '[{"id": "/subscriptions/11111111-2222-3333-4444-555555555555/resourceGroups/shop/'
                                    'providers/Microsoft.App/containerApps/app1", "name": "app1", "properties": '
                                    '{"configuration": {"ingress": {"fqdn": "app1.example.azurecontainerapps.io"}}, '
                                    '"runningStatus": "Running", "provisioningState": "Succeeded"}}]\n'),
        Answer("sql server list", '[{"id": "/subscriptions/11111111-2222-3333-4444-555555555555/resourceGroups/shop/'
                                  'providers/Microsoft.Sql/servers/sql1", "name": "sql1", "fullyQualifiedDomainName": '
                                  '"sql1.database.windows.net", "state": "Ready"}]\n'),
    ]


def azure_signed_out():
    """From `az logout` on."""
    return [AZURE_VERSION, Answer("logout"),
            *(Answer(command, error=AZURE_NO_LOGIN, status=1)
              for command in ("account list", "vm list", "containerapp list", "sql server list"))]
